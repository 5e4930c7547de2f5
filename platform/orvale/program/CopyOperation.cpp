#include "CopyOperation.h"

#include <map>
#include <memory>

#include "host/CopierInterfaces.h"
#include "orvale/CopierSinks.h"
#include "orvale/ItemRecord.h"
#include "orvale/TextConversion.h"
#include "StatusText.h"
#include "hostkit/Failure.h"
#include "hostkit/Held.h"

namespace orvale {

namespace {

using hostkit::Held;

std::string TextOf(const std::optional<WideText>& text) {
  return text ? Utf8FromWide(*text) : std::string();
}

// The choices a conflict offers: the destination's boards, with their items
// and labels. Every conflict of one operation offers the destination's
// boards in their order, so the list read of the first serves the others.
struct Choices {
  std::vector<ItemRecord> items;
  SharedNames names;
  SharedNames labels;
};

// A conflict as the host handles it: the choice interface and what it offers.
struct OfferedConflict {
  IpcConflict* conflict = nullptr;  // held by the conflict sink
  Held<IpcConflictChoice> choice;
  ChoiceOffer offer;
  std::shared_ptr<const Choices> choices;
};

// Every text the module hands over for the user is there unless it ran out
// of memory; without it the boards cannot be told apart, so the operation
// stops before anything is applied.
struct MissingText {
  std::string what;
};

std::string Required(BSTR text, const std::string& what) {
  if (!text || SysStringLen(text) == 0) throw MissingText{what};
  return Utf8FromBstr(text);
}

std::string RequiredName(const ItemRecord& item, const std::string& what) {
  const std::string name = item.Name();
  if (name.empty()) throw MissingText{what};
  return name;
}

// Reads what a conflict choice offers; false when it is no conflict choice.
// `known`: the choices another conflict of the operation offered.
bool ReadOffer(IpcConflict* conflict, const std::shared_ptr<const Choices>& known,
               OfferedConflict* out) {
  if (!conflict) return false;
  if (FAILED(conflict->QueryInterface(IID_IpcConflictChoice,
                                      reinterpret_cast<void**>(out->choice.put()))) ||
      !out->choice)
    return false;
  out->conflict = conflict;
  BSTR question = nullptr;
  const HRESULT described = conflict->GetDescription(&question);
  const std::string text = SUCCEEDED(described) ? Utf8FromBstr(question) : std::string();
  SysFreeString(question);
  if (text.empty()) throw MissingText{"a conflict's question"};
  out->offer.question = text;
  ItemRecord sourceItem;
  if (FAILED(conflict->GetItem(sourceItem.Fill()))) throw MissingText{"a conflict's board"};
  out->offer.source = RequiredName(sourceItem, "a conflict's board");
  int32_t count = 0;
  if (FAILED(out->choice->GetChoiceCount(&count))) count = 0;
  int32_t selected = -1;
  ItemRecord selectedItem;
  if (FAILED(out->choice->GetSelectedChoice(&selected, selectedItem.Fill(), nullptr, nullptr,
                                            nullptr)))
    selected = -1;
  // The list read before, when this conflict offers the same: as many
  // choices, and its preselected one where the list has it.
  const bool same = known && static_cast<size_t>(count) == known->items.size() &&
                    (selected < 0 || selected >= count ||
                     selectedItem.Name() == known->names[static_cast<size_t>(selected)]);
  if (same) {
    out->choices = known;
  } else {
    auto read = std::make_shared<Choices>();
    std::vector<std::string> names, labels;
    for (int32_t i = 0; i < count; ++i) {
      ItemRecord item;
      BSTR label = nullptr;
      const HRESULT status = out->choice->GetChoice(i, item.Fill(), &label, nullptr, nullptr);
      std::string labelText;
      try {
        if (FAILED(status)) throw MissingText{"a choice of " + out->offer.source};
        labelText = Required(label, "the label of a choice of " + out->offer.source);
      } catch (...) {
        SysFreeString(label);
        throw;
      }
      SysFreeString(label);
      names.push_back(RequiredName(item, "a choice of " + out->offer.source));
      labels.push_back(labelText);
      read->items.push_back(std::move(item));
    }
    read->names = std::move(names);
    read->labels = std::move(labels);
    out->choices = std::move(read);
  }
  out->offer.choices = out->choices->names;
  out->offer.choiceLabels = out->choices->labels;
  out->offer.preselected =
      selected >= 0 && selected < static_cast<int32_t>(out->choices->items.size()) ? selected : -1;
  return true;
}

}  // namespace

OperationReport CopyOperation::Run(IUnknown* source, IUnknown* destination) {
  OperationReport report;
  // The step that failed with the status in words, or orvale's own account.
  const auto failed = [&](const std::string& step, HRESULT status,
                          const std::string& account = std::string()) -> OperationReport {
    throw hostkit::Failure(status,
                           account.empty() ? step + " failed: " + StatusInWords(status) : account,
                           report.message);
  };

  // 1. The copier for the source: opens and loads it.
  Held<IpcCopier3> copier;
  void* reserved = nullptr;
  HRESULT status = expert_->CreateCopier(source, 0, copier.put(), &reserved);
  if (FAILED(status) || !copier)
    return failed("opening the source", FAILED(status) ? status : E_FAIL);

  // Close finishes what the copier holds of the services, whatever happens
  // (also when a failure is thrown from here on).
  const std::unique_ptr<IpcCopier3, void (*)(IpcCopier3*)> closing(
      copier.get(), [](IpcCopier3* open) { open->Close(); });

  // 2. The destination: opened for writing and loaded; a refusal comes with
  // the module's message.
  BSTR message = nullptr;
  status = copier->SetDestination(destination, &message);
  if (message) report.message = Utf8FromBstr(message);
  SysFreeString(message);
  if (FAILED(status)) return failed("opening the destination", status);

  // 3. One item per source board; the module pairs them with the
  // destination's boards.
  Held<IEnumKSIM> listing;
  status = copier->ListItems(listing.put());
  if (FAILED(status) || !listing)
    return failed("listing the boards", FAILED(status) ? status : E_FAIL);
  std::vector<ItemRecord> items;
  for (;;) {
    ItemRecord item;
    uint32_t fetched = 0;
    const HRESULT next = listing->Next(1, item.Fill(), &fetched);
    // A listing that fails part way must not pass for a shorter one.
    if (FAILED(next)) return failed("listing the boards", next);
    if (next != S_OK || fetched != 1) break;
    if (item.Name().empty())
      return failed("listing the boards", E_OUTOFMEMORY,
                    "the module listed a board without its name (out of memory?)");
    items.push_back(std::move(item));
  }

  // 4. Each item's description and its conflict with the preselected
  // destination board.
  auto descriptions = Held<DescriptionSink>::Attach(DescriptionSink::Create());
  auto conflicts = Held<ConflictSink>::Attach(ConflictSink::Create());
  std::map<std::string, std::string> labels;
  std::vector<OfferedConflict> offered;
  std::shared_ptr<const Choices> known;
  try {
    for (const ItemRecord& item : items) {
      const size_t described = descriptions->descriptions.size();
      status = copier->DescribeItem(item.Get(), descriptions.get());
      if (FAILED(status)) return failed("describing a board", status);
      const std::string label = descriptions->descriptions.size() > described
                                    ? Utf8FromWide(descriptions->descriptions.back().label)
                                    : std::string();
      if (label.empty()) throw MissingText{"the description of " + item.Name()};
      labels[item.Name()] = label;
      const size_t reported = conflicts->conflicts.size();
      status = copier->GetConflicts(item.Get(), conflicts.get());
      if (FAILED(status)) return failed("asking for a board's conflicts", status);
      for (size_t i = reported; i < conflicts->conflicts.size(); ++i) {
        OfferedConflict conflict;
        if (!ReadOffer(conflicts->conflicts[i], known, &conflict)) continue;
        known = conflict.choices;
        conflict.offer.sourceLabel = label;
        offered.push_back(std::move(conflict));
      }
    }
  } catch (const MissingText& missing) {
    return failed("describing the boards", E_OUTOFMEMORY,
                  "the module handed over " + missing.what + " without its text (out of memory?)");
  }
  const bool destinationHasBoards = !conflicts->conflicts.empty();

  // 5. The user's choices, for all boards at once: each resolved conflict
  // goes back to the module.
  std::vector<IpcConflict*> resolved;
  try {
    // The offers move out of the conflicts (each lists every destination
    // board: copies would cost more than the choosing).
    std::vector<ChoiceOffer> offers;
    offers.reserve(offered.size());
    for (OfferedConflict& conflict : offered) offers.push_back(std::move(conflict.offer));
    const std::vector<int> answers = chooser_.Choose(offers, TakenBoards(), destinationHasBoards);
    report.pairs.reserve(offered.size());
    for (size_t n = 0; n < offered.size(); ++n) {
      OfferedConflict& conflict = offered[n];
      const ChoiceOffer& offer = offers[n];
      const int chosen = n < answers.size() ? answers[n] : -1;
      BoardPair pair{offer.source, offer.sourceLabel, std::nullopt, "", offer.preselected >= 0};
      if (chosen >= 0 && static_cast<size_t>(chosen) < conflict.choices->items.size()) {
        conflict.choice->SelectChoice(conflict.choices->items[static_cast<size_t>(chosen)].Get(),
                                      0);
        pair.destination = offer.choices[chosen];
        pair.destinationLabel = offer.choiceLabels[chosen];
        resolved.push_back(conflict.conflict);
      } else {
        conflict.choice->SelectChoice(nullptr, 0);
      }
      report.pairs.push_back(pair);
    }
  } catch (const ChoiceError& e) {
    report.pairs.clear();
    return failed("choosing the destination boards", E_INVALIDARG, e.what());
  }
  if (!destinationHasBoards) {
    // Nothing to choose: each board is added under its own number.
    for (const ItemRecord& item : items)
      report.pairs.push_back(
          BoardPair{item.Name(), labels[item.Name()], item.Name(), labels[item.Name()]});
  }

  // 6. Apply in memory, reporting each board.
  auto list = Held<ConflictList>::Attach(ConflictList::Create(resolved));
  auto progress = Held<ProgressSink>::Attach(ProgressSink::Create());
  bool unnamed = false;
  progress->onStep = [&](const ProgressSink::Step& step) {
    BoardPair pair;
    pair.source = TextOf(step.source.name);
    if (pair.source.empty() || (step.destination && TextOf(step.destination->name).empty())) {
      unnamed = true;
      return;
    }
    pair.sourceLabel = labels.count(pair.source) ? labels[pair.source] : pair.source;
    if (step.destination) {
      pair.destination = TextOf(step.destination->name);
      for (const BoardPair& chosen : report.pairs)
        if (chosen.destination == pair.destination) pair.destinationLabel = chosen.destinationLabel;
    } else {
      pair.destination = pair.source;
      pair.destinationLabel = pair.sourceLabel;
    }
    if (pair.destinationLabel.empty()) pair.destinationLabel = *pair.destination;
    report.applied.push_back(pair);
    if (progress_) progress_(pair);
  };
  status = copier->ApplyChoices(listing.get(), static_cast<IpcConflictEnumerator*>(list.get()), 0,
                                static_cast<IpcProgressSink*>(progress.get()), 0);
  progress->onStep = nullptr;
  if (FAILED(status)) return failed("applying the choices", status);
  if (unnamed)
    return failed("applying the choices", E_OUTOFMEMORY,
                  "the module reported a board applied without its name (out of memory?); "
                  "nothing was saved");
  // Every board handed over must have been applied before anything is saved.
  const size_t expected = destinationHasBoards ? resolved.size() : items.size();
  if (report.applied.size() != expected)
    return failed("applying the choices", E_FAIL,
                  "the module applied " + std::to_string(report.applied.size()) + " of " +
                      std::to_string(expected) + " boards; nothing was saved");

  // 7. Write the destination.
  status = copier->Save(0, 0);
  if (FAILED(status)) return failed("saving the destination", status);
  return report;
}

}  // namespace orvale
