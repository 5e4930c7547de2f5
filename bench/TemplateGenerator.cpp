/*
 * Builds template text in memory from a size and a seed, and keeps it on disk for later runs. One
 * Writer holds both the text and the random generator, so each draw depends on those before it:
 * adding, dropping or moving one changes what follows. Sections are appended whole until the size
 * is reached, and the counts are kept along the way.
 */
#include "TemplateGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>

namespace ks::bench {
namespace {

// The board record's field names, as a board section of the driver's
// library holds them.
constexpr std::string_view kBoardKeys[] = {
    "prop47Flag", "boardNumber", "prop49",     "prop14",     "prop4AFlag", "prop4B", "prop4C",
    "prop4DFlag", "prop4EFlag",  "prop4FFlag", "prop50Flag", "prop52",     "prop53", "prop55",
    "prop54",     "prop56Flag",  "prop57",     "prop58Flag", "prop59",     "prop5A"};

constexpr std::string_view kWords[] = {"bus",    "timeout", "primary", "secondary", "listener",
                                       "talker", "system",  "cable",   "parallel",  "poll",
                                       "serial", "end",     "device",  "board",     "delay"};

class Writer {
 public:
  Writer(size_t size, uint64_t seed) : random_(seed) { text_.bytes.reserve(size + 256); }

  // A number from 0 to n - 1; n must not be 0. The plain remainder is used because the standard
  // fixes the numbers of mt19937_64 but not those of its distributions.
  unsigned Below(unsigned n) { return static_cast<unsigned>(random_() % n); }
  std::string_view Word() { return kWords[Below(std::size(kWords))]; }

  // All text goes through here, which keeps the line count right; `text` must hold no line end of
  // its own.
  void Line(std::string_view text) {
    text_.bytes.append(text);
    text_.bytes.append("\r\n");
    ++text_.lines;
  }
  void Section(const std::string& name) {
    Line("[" + name + "]");
    ++text_.sections;
  }
  void Entry(std::string_view key, std::string_view value) {
    std::string line;
    line.reserve(key.size() + value.size() + 3);
    line.append(key).append(" = ").append(value);
    Line(line);
    ++text_.entries;
  }
  size_t Size() const { return text_.bytes.size(); }
  GeneratedTemplate Take() { return std::move(text_); }

 private:
  std::mt19937_64 random_;
  GeneratedTemplate text_;
};

void BoardSection(Writer& out, unsigned number) {
  out.Section("gpib" + std::to_string(number));
  for (std::string_view key : kBoardKeys) {
    if (key == "boardNumber") {
      // The section name keeps counting while this value wraps to a byte: gpib300 has boardNumber
      // 44.
      out.Entry(key, std::to_string(number % 256));
    } else if (key.substr(key.size() - 4) == "Flag") {
      // The suffix test needs keys of at least four characters, as a shorter one would make the
      // substr position wrap around.
      out.Entry(key, out.Below(2) ? "1" : "0");
    } else {
      out.Entry(key, std::to_string(out.Below(key == "prop57" ? 100000 : 256)));
    }
    if (key == "prop49") {
      out.Entry("nameText",
                "\"Board " + std::to_string(number) + " " + std::string(out.Word()) + "\"");
    } else if (key == "prop50Flag") {
      out.Entry("addressText", "\"10." + std::to_string(out.Below(256)) + "." +
                                   std::to_string(out.Below(256)) + "." +
                                   std::to_string(number % 256) + "\"");
    }
  }
}

void SettingsSection(Writer& out, unsigned number) {
  out.Line("; settings of group " + std::to_string(number));
  out.Section("settings " + std::to_string(number));
  // 8 to 23 rounds; the round's number ends the key, so a word drawn twice still gives different
  // keys.
  const unsigned entries = 8 + out.Below(16);
  for (unsigned i = 0; i < entries; ++i) {
    const std::string key = std::string(out.Word()) + std::to_string(i);
    switch (out.Below(8)) {
      case 0:
        out.Entry(key, "\" " + std::string(out.Word()) + " " + std::string(out.Word()) + " \"");
        break;
      case 1: {
        // A value continued over two to four parts.
        const unsigned parts = 2 + out.Below(3);
        for (unsigned part = 1; part <= parts; ++part)
          out.Entry(key + " Line" + std::to_string(part), std::string(out.Word()) + ",");
        break;
      }
      case 2:
        out.Line("; " + std::string(out.Word()) + " " + std::string(out.Word()));
        [[fallthrough]];
      default: out.Entry(key, std::to_string(out.Below(10000))); break;
    }
  }
}

// Both written and compared with the file on disk, so the two uses cannot drift apart.
std::string FirstLine(size_t size, uint64_t seed) {
  return "; generated template, " + std::to_string(size) + " bytes, seed " + std::to_string(seed);
}

}  // namespace

GeneratedTemplate GenerateTemplate(size_t size, uint64_t seed) {
  Writer out(size, seed);
  out.Line(FirstLine(size, seed));
  // The size is tested only between sections, so the last one runs past it whole. Groups 0 and 1
  // are boards, 2 is settings, 3 and 4 boards again.
  for (unsigned group = 0; out.Size() < size; ++group) {
    if (group % 3 == 2)
      SettingsSection(out, group);
    else
      BoardSection(out, group);
  }
  return out.Take();
}

GeneratedTemplate EnsureTemplateFile(const std::string& path, size_t size, uint64_t seed) {
  const std::string first = FirstLine(size, seed);
  // Generated even when the file exists, since the counts and the expected length come from it.
  GeneratedTemplate text = GenerateTemplate(size, seed);
  if (FILE* existing = std::fopen(path.c_str(), "rb")) {
    std::string head(first.size(), '\0');
    const size_t got = std::fread(&head[0], 1, head.size(), existing);
    std::fseek(existing, 0, SEEK_END);
    const long length = std::ftell(existing);
    std::fclose(existing);
    // The bytes between the first line and the end are not compared.
    if (got == head.size() && head == first && length == static_cast<long>(text.bytes.size())) {
      // Only the counts go back; the text, as large as the file, is released first.
      text.bytes.clear();
      text.bytes.shrink_to_fit();
      return text;
    }
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(text.bytes.data(), 1, text.bytes.size(), file) != text.bytes.size()) {
    if (file) std::fclose(file);
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::fclose(file);
  text.bytes.clear();
  text.bytes.shrink_to_fit();
  return text;
}

}  // namespace ks::bench
