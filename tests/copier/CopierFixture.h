// What the copier tests share: the module loaded and registered as a host
// has it, the host's own objects for the places of boards and for the
// copier's sinks, template files written by the driver stand-in, and the
// steps of an import as a host takes them.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "../board/TargetFixtures.h"
#include "ModuleHost.h"
#include "collections/CKSIM.h"
#include "core/InterfaceHolder.h"
#include "host/CopierInterfaces.h"
#include "orvale/CopierSinks.h"
#include "orvale/StreamProvider.h"
#include "orvale/TargetDescription.h"

namespace ks::testing {

using orvale::WideText;

WideText Wide(const std::string& ascii);
WideText TextOf(BSTR text);

// A template file's boards as the driver stand-in reads them back: the
// record of section "gpib<n>" for each number; nullopt-like prop14 0xFF
// when it holds none.
BoardTemplate ReadBoard(const std::string& path, uint8_t number);

// The items of a listing, in order.
std::vector<CKSIM> Drain(IEnumKSIM* items);

class CopierTest : public TargetTest {
 protected:
  // Module and expert, English unless a test makes its own host.
  ModuleHost host;

  InterfaceHolder<IUnknown> FileObject(const std::string& path);
  InterfaceHolder<IUnknown> StreamObject(orvale::StreamProvider* provider);

  // CreateCopier for `source`; the copier or null, and its status.
  InterfaceHolder<IpcCopier3> NewCopier(IUnknown* source, HRESULT* status = nullptr,
                                        uint32_t options = 0);
  // A template file of these boards (sections "gpib<n>", in order).
  std::string BoardFile(const std::string& name, const std::vector<BoardTemplate>& boards);

  // GetConflicts of every item, in order; the conflicts as the sink holds
  // them (the sink lives as long as the fixture).
  std::vector<IpcConflict*> ConflictsOf(IpcCopier3* copier, const std::vector<CKSIM>& items);

  // The whole import as a host runs it with the preselected pairing:
  // destination, listing, conflicts, apply, save, close. Answers the first
  // failing status, or S_OK.
  HRESULT Import(IUnknown* source, IUnknown* destination);

  InterfaceHolder<orvale::ConflictSink> conflicts =
      InterfaceHolder<orvale::ConflictSink>::Attach(orvale::ConflictSink::Create());
};

}  // namespace ks::testing
