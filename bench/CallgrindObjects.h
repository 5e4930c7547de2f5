// Instructions by object file from a callgrind output file: the self cost
// (event Ir) of every function, summed over the object (ELF file) it lies
// in, so that the module's share of a run can be told from the rest.
#pragma once

#include <map>
#include <string>

namespace ks::bench {

// Object path -> instructions; empty when the file cannot be read.
std::map<std::string, unsigned long long> InstructionsByObject(const std::string& path);

}  // namespace ks::bench
