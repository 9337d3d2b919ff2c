//===- tests/somprt/RecordingPart.cpp - A subclass that logs self-calls ---===//

#include "RecordingPart.h"

#include "runtime/ClassDescription.h"

namespace {

// Builds a subclass of the part at run time whose overrides log the call and then run the parent's
// implementation. An override calls LogSelf, then uses Inherited to find the parent's procedure by
// method token and passes the same arguments on. The overrides are plain functions, so their log,
// session, environment and hook live in variables shared by the whole file. RecordSelfCallsInto
// must be called before the calls a test wants to see, and again with nulls before those objects
// go away.
CallLog* gSelfLog = nullptr;
// Used to turn focus tokens into names; without a session the entries show the token's number.
FakeSession* gSelfSession = nullptr;
// Compared by address and not read through.
Environment* gSelfEv = nullptr;
// Independent of RecordSelfCallsInto, which leaves it in place.
std::function<void(const std::string&)> gBeforeSelfCall;
std::optional<MouseDownArguments> gLastMouseDown;

// Static storage starts as zeros, so classObject is null until the class is built;
// LiveRecordingParts depends on that.
somClassDataStructure gRecordingClassData;
// Its parentMtab is where Inherited looks up the parent's methods, so the overrides can run only
// once the class is built.
somCClassDataStructure gRecordingCClassData;

// Looks in the table of the first parent, STovelPart. A normal call through the object would find
// the override again and recurse without end. The cast checks nothing, so Proc must be the
// procedure type that belongs to the token.
template <class Proc> Proc Inherited(somMToken token) {
  return reinterpret_cast<Proc>(somParentNumResolve(gRecordingCClassData.parentMtab, 1, token));
}

/// Logs "self.<entry>", marked " (another ev)" when the call did not get the
/// environment the test passed to the part.
void LogSelf(Environment* ev, const std::string& entry) {
  // Gives "self.Externalize" for the expected environment and "self.Externalize (another ev)" for
  // a different one.
  const std::string logged = "self." + entry + (ev == gSelfEv ? "" : " (another ev)");
  // The hook runs even when there is no log, and if it throws, the entry is not added and the
  // parent's method does not run.
  if (gBeforeSelfCall)
    gBeforeSelfCall(logged);
  if (gSelfLog)
    gSelfLog->Add(logged);
}

// Falls back to the number so that a focus call made without a session can still be logged.
std::string FocusName(KVLTypeToken focus) {
  return gSelfSession ? gSelfSession->NameOf(focus) : std::to_string(focus);
}

void RecActivateFrame(STovelPart* self, Environment* ev, KVLFrame* frame) {
  LogSelf(ev, "ActivateFrame " + FakeFrame::NameOf(frame));
  Inherited<somTD_STovelPart_ActivateFrame>(STovelPartClassData.ActivateFrame)(self, ev, frame);
}

void RecDeActivateFrame(STovelPart* self, Environment* ev, KVLFrame* frame) {
  LogSelf(ev, "DeActivateFrame " + FakeFrame::NameOf(frame));
  Inherited<somTD_STovelPart_DeActivateFrame>(STovelPartClassData.DeActivateFrame)(self, ev, frame);
}

void RecActivatingWindow(STovelPart* self, Environment* ev, KVLFrame* frame) {
  LogSelf(ev, "ActivatingWindow " + FakeFrame::NameOf(frame));
  Inherited<somTD_STovelPart_ActivatingWindow>(STovelPartClassData.ActivatingWindow)(self, ev,
                                                                                     frame);
}

void RecDeActivatingWindow(STovelPart* self, Environment* ev, KVLFrame* frame) {
  LogSelf(ev, "DeActivatingWindow " + FakeFrame::NameOf(frame));
  Inherited<somTD_STovelPart_DeActivatingWindow>(STovelPartClassData.DeActivatingWindow)(self, ev,
                                                                                         frame);
}

KVLBoolean RecHandleMouseDown(STovelPart* self, Environment* ev, KVLPlatFacet* facet,
                              KVLPoint* where, KVLEventData event) {
  LogSelf(ev, "HandleMouseDown");
  // Kept before the parent runs, so the arguments are available even if the parent raises. The
  // facet and event are stored as handed over.
  gLastMouseDown = {facet, where ? std::optional(*where) : std::nullopt, event};
  return Inherited<somTD_STovelPart_HandleMouseDown>(STovelPartClassData.HandleMouseDown)(
      self, ev, facet, where, event);
}

KVLPlatWindow* RecCreateWindow(STovelPart* self, Environment* ev, KVLFrame* sourceFrame) {
  LogSelf(ev, "CreateWindow " + FakeFrame::NameOf(sourceFrame));
  return Inherited<somTD_STovelPart_CreateWindow>(STovelPartClassData.CreateWindow)(self, ev,
                                                                                    sourceFrame);
}

void RecCommonInitTovelPart(STovelPart* self, Environment* ev) {
  LogSelf(ev, "CommonInitTovelPart");
  Inherited<somTD_STovelPart_CommonInitTovelPart>(STovelPartClassData.CommonInitTovelPart)(self,
                                                                                           ev);
}

void RecSetGrafPortOrigin(STovelPart* self, Environment* ev, KVLPlatFacet* facet) {
  // The facet must not be null, because its frame is read for the entry.
  LogSelf(ev, "SetGrafPortOrigin " + FakeFrame::NameOf(facet->GetFrame()));
  Inherited<somTD_STovelPart_SetGrafPortOrigin>(STovelPartClassData.SetGrafPortOrigin)(self, ev,
                                                                                       facet);
}

void RecExternalize(KV_PersistentObject* self, Environment* ev) {
  LogSelf(ev, "Externalize");
  // The token comes from the class that introduced the method, here KV_PersistentObject, while the
  // table searched is still STovelPart's. So STovelPart's own Externalize runs if it has one, and
  // not simply the base's.
  Inherited<somTD_KV_PersistentObject_Externalize>(KV_PersistentObjectClassData.Externalize)(self,
                                                                                             ev);
}

// Gives "unit3" for ID 3, the form in which the storage tests name units.
std::string UnitName(KVLStorageUnit* unit) {
  return unit ? "unit" + std::to_string(unit->GetID()) : "null";
}

void RecInitPersistentObject(KV_PersistentObject* self, Environment* ev, KVLStorageUnit* unit) {
  LogSelf(ev, "InitPersistentObject " + UnitName(unit));
  Inherited<somTD_KV_PersistentObject_InitPersistentObject>(
      KV_PersistentObjectClassData.InitPersistentObject)(self, ev, unit);
}

void RecInitPersistentObjectFromStorage(KV_PersistentObject* self, Environment* ev,
                                        KVLStorageUnit* unit) {
  LogSelf(ev, "InitPersistentObjectFromStorage " + UnitName(unit));
  Inherited<somTD_KV_PersistentObject_InitPersistentObjectFromStorage>(
      KV_PersistentObjectClassData.InitPersistentObjectFromStorage)(self, ev, unit);
}

KVLStorageUnit* RecGetStorageUnit(KV_PersistentObject* self, Environment* ev) {
  // No unit is named, since the parent has not answered yet. A test that calls this through the
  // object adds an entry of its own.
  LogSelf(ev, "GetStorageUnit");
  return Inherited<somTD_KV_PersistentObject_GetStorageUnit>(
      KV_PersistentObjectClassData.GetStorageUnit)(self, ev);
}

KVLBoolean RecInitialized(KV_Object* self, Environment* ev) {
  LogSelf(ev, "Initialized");
  // The parent's answer is passed on unchanged, so logging does not alter which path the part
  // takes.
  return Inherited<somTD_KV_Object_Initialized>(KV_ObjectClassData.Initialized)(self, ev);
}

KVLPart* RecGetProxy(KV_Object* self, Environment* ev) {
  LogSelf(ev, "GetProxy");
  return Inherited<somTD_KV_Object_GetProxy>(KV_ObjectClassData.GetProxy)(self, ev);
}

KVLULong RecGetRefCount(KV_RefCntObject* self, Environment* ev) {
  LogSelf(ev, "GetRefCount");
  return Inherited<somTD_KV_RefCntObject_GetRefCount>(KV_RefCntObjectClassData.GetRefCount)(self,
                                                                                            ev);
}

void RecFocusAcquired(KV_Part* self, Environment* ev, KVLTypeToken focus, KVLFrame* owner) {
  // The focus is named before the parent handles it, so the entry stands ahead of whatever the
  // part does in response.
  LogSelf(ev, "FocusAcquired " + FocusName(focus) + " " + FakeFrame::NameOf(owner));
  Inherited<somTD_KV_Part_FocusAcquired>(KV_PartClassData.FocusAcquired)(self, ev, focus, owner);
}

void RecFocusLost(KV_Part* self, Environment* ev, KVLTypeToken focus, KVLFrame* owner) {
  LogSelf(ev, "FocusLost " + FocusName(focus) + " " + FakeFrame::NameOf(owner));
  Inherited<somTD_KV_Part_FocusLost>(KV_PartClassData.FocusLost)(self, ev, focus, owner);
}

} // namespace

void RecordSelfCallsInto(CallLog* log, FakeSession* session, Environment* ev) {
  gSelfLog = log;
  gSelfSession = session;
  gSelfEv = ev;
  // Arguments kept from an earlier test would hold pointers to that test's facet.
  gLastMouseDown.reset();
}

// The reference is to the file's own variable: the next mouse-down or RecordSelfCallsInto changes
// what it shows, so copy the value to keep it.
const std::optional<MouseDownArguments>& LastMouseDownArguments() { return gLastMouseDown; }

void BeforeEachSelfCall(std::function<void(const std::string& entry)> hook) {
  // There is one hook at a time; a second call replaces the first.
  gBeforeSelfCall = std::move(hook);
}

SOMClass* RecordingTovelPartClass() {
  // The parent class is made first: the new class names it as its parent, and the overrides use
  // tokens from its class data.
  STovelPartNewClass(0, 0);
  // Built on the first call and reused afterwards, so parts from different tests share one class.
  // The name in an AddOverride must belong to the same method as the token its function passes to
  // Inherited; otherwise the override would log one method and run another.
  static SOMClass* cls =
      ClassDescription::Make("RecordingTovelPart", "STovelPart", 0, &gRecordingClassData,
                             &gRecordingCClassData)
          .AddOverride("ActivateFrame", somMethod(&RecActivateFrame))
          .AddOverride("DeActivateFrame", somMethod(&RecDeActivateFrame))
          .AddOverride("ActivatingWindow", somMethod(&RecActivatingWindow))
          .AddOverride("DeActivatingWindow", somMethod(&RecDeActivatingWindow))
          .AddOverride("HandleMouseDown", somMethod(&RecHandleMouseDown))
          .AddOverride("CreateWindow", somMethod(&RecCreateWindow))
          .AddOverride("FocusAcquired", somMethod(&RecFocusAcquired))
          .AddOverride("FocusLost", somMethod(&RecFocusLost))
          .AddOverride("CommonInitTovelPart", somMethod(&RecCommonInitTovelPart))
          .AddOverride("SetGrafPortOrigin", somMethod(&RecSetGrafPortOrigin))
          .AddOverride("Externalize", somMethod(&RecExternalize))
          .AddOverride("InitPersistentObject", somMethod(&RecInitPersistentObject))
          .AddOverride("InitPersistentObjectFromStorage",
                       somMethod(&RecInitPersistentObjectFromStorage))
          .AddOverride("GetStorageUnit", somMethod(&RecGetStorageUnit))
          .AddOverride("Initialized", somMethod(&RecInitialized))
          .AddOverride("GetProxy", somMethod(&RecGetProxy))
          .AddOverride("GetRefCount", somMethod(&RecGetRefCount))
          .Build();
  return cls;
}

std::size_t LiveRecordingParts() {
  // Reads the class data directly, so that counting does not build the class.
  SOMClass* cls = gRecordingClassData.classObject;
  return cls ? somGetLiveObjectCount(cls) : 0;
}
