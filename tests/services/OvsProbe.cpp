/*
 * Keeps one record, built on first use and handed out by reference, so that all callers share the
 * same counters and preset answers, and puts it back to its defaults field by field.
 */
#include "OvsProbe.h"

OVSPROBE_API OvsProbeState& OvsProbe() {
  static OvsProbeState state;
  return state;
}

OVSPROBE_API void OvsProbeReset() {
  OvsProbeState& probe = OvsProbe();
  for (std::atomic<long>* count :
       {&probe.servicesAttached, &probe.servicesDetached, &probe.utilityAttached,
        &probe.utilityDetached, &probe.initializeCalls, &probe.finalizeCalls,
        &probe.getConfigurationCalls, &probe.utilityCalls, &probe.liveConfigurations})
    count->store(0);
  probe.initializeStatus = S_OK;
  probe.finalizeStatus = S_OK;
  probe.configurationStatus = S_OK;
  probe.givesConfiguration = true;
  // The mutex covers the last request's fields, as a string cannot be cleared while another thread
  // writes it.
  std::lock_guard<std::mutex> lock(probe.requestMutex);
  probe.lastText.clear();
  probe.lastFlags = 0;
  probe.lastInitializeArgument = -1;
}
