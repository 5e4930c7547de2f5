// The test build of the plug-in module (testing/ksGPIBpc.pce beside the test
// executable): the same code as the shipped module over the units with
// counters and failure switches, with the controls of its template reader's
// heap exported.
//
// The hardening tests link their own build of the observed units
// (ModuleTemplateHeap.cpp): in it the template heap's controls that the
// shared fault loop and leak check call are the test module's, so that
// Allocator::Template fails and counts the heap inside the loaded module.
#pragma once

#include <string>

namespace ks::testing {

std::string TestingModulePath();

}  // namespace ks::testing
