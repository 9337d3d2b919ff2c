//===- tests/somprt/RecordingPart.h - A subclass that logs self-calls -----===//
#pragma once

#include "Fakes.h"

#include <optional>

//===-- The recording subclass -------------------------------------------===//

/// A subclass of STovelPart, built with the runtime, that overrides every
/// method the part calls on itself: its new methods CommonInitTovelPart,
/// ActivateFrame, DeActivateFrame, ActivatingWindow, DeActivatingWindow,
/// SetGrafPortOrigin ("<frame of the facet>"), CreateWindow and
/// HandleMouseDown; KV_Part's FocusAcquired and FocusLost; and the inherited
/// Externalize, InitPersistentObject, InitPersistentObjectFromStorage
/// ("unit<ID>"), GetStorageUnit, Initialized, GetProxy and GetRefCount. Each
/// logs "self.<Method>[ <arguments>]" and then runs what STovelPart has. An
/// entry in the log therefore shows that the part reached the method through
/// the object, as a subclass needs.
SOMClass* RecordingTovelPartClass();

/// Where the recording subclass logs its entries, the session whose tokens it
/// names, and the environment the test hands the part (an entry made with
/// another ends in " (another ev)"); null for nowhere. A PartTest sets them
/// while it runs.
void RecordSelfCallsInto(CallLog* log, FakeSession* session, Environment* ev);

/// Runs `hook` with each entry just before the recording subclass logs it
/// and runs STovelPart's implementation, so a test sees the state the part
/// left for the call; an empty hook removes it. A PartTest removes it at its
/// end.
void BeforeEachSelfCall(std::function<void(const std::string& entry)> hook);

/// What the recording subclass's HandleMouseDown was handed.
struct MouseDownArguments {
  KVLPlatFacet* facet;
  std::optional<KVLPoint> where; ///< a copy, as the point lives only for the call; none for null
  KVLEventData event;
};
/// The arguments of the last HandleMouseDown that reached the recording
/// subclass since RecordSelfCallsInto; none before the first.
const std::optional<MouseDownArguments>& LastMouseDownArguments();

/// How many objects of the recording class are alive (0 before it is built).
std::size_t LiveRecordingParts();
