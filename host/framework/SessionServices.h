//===- framework/SessionServices.h - What a session's objects ask it for --===//
///
/// \file
/// The session owns its drafts, their frames, the windows and the arbitrator;
/// they reach back to it only through this interface, so that none of them
/// depends on the concrete Session (framework/Session.h), which depends on
/// them all.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLSession.h"

#include <string>

class Arbitrator;
class DraftWindows;
class ModuleLoader;
class PlatformWindows;
struct Environment;
struct PartKind;

class SessionServices : public KVLSession {
public:
  /// The environment every call into a part is made with.
  virtual Environment* GetEnvironment() = 0;
  virtual Arbitrator& GetFocusArbitrator() = 0;
  /// The framework windows, as drafts and frames see them.
  virtual DraftWindows& GetDraftWindows() = 0;
  /// The platform windows the framework windows are made on.
  virtual PlatformWindows& GetPlatformWindows() = 0;

  /// The registration of `kind`, or null.
  virtual const PartKind* FindPartKind(const std::string& kind) const = 0;
  /// The loader of the part modules in `directory`, made on first use.
  virtual ModuleLoader& ModulesIn(const std::string& directory) = 0;
};
