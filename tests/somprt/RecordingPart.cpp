//===- tests/somprt/RecordingPart.cpp - A subclass that logs self-calls ---===//

#include "RecordingPart.h"

#include "runtime/ClassDescription.h"

namespace {

CallLog* gSelfLog = nullptr;
FakeSession* gSelfSession = nullptr;
std::function<void(const std::string&)> gBeforeSelfCall;

somClassDataStructure gRecordingClassData;
somCClassDataStructure gRecordingCClassData;

template <class Proc> Proc Inherited(somMToken token) {
  return reinterpret_cast<Proc>(somParentNumResolve(gRecordingCClassData.parentMtab, 1, token));
}

void LogSelf(const std::string& entry) {
  if (gBeforeSelfCall)
    gBeforeSelfCall("self." + entry);
  if (gSelfLog)
    gSelfLog->Add("self." + entry);
}

std::string FocusName(KVLTypeToken focus) {
  return gSelfSession ? gSelfSession->NameOf(focus) : std::to_string(focus);
}

void RecActivateFrame(STovelPart* self, Environment* ev, KVLFrame* frame) {
  LogSelf("ActivateFrame " + FakeFrame::NameOf(frame));
  Inherited<somTD_STovelPart_ActivateFrame>(STovelPartClassData.ActivateFrame)(self, ev, frame);
}

void RecDeActivateFrame(STovelPart* self, Environment* ev, KVLFrame* frame) {
  LogSelf("DeActivateFrame " + FakeFrame::NameOf(frame));
  Inherited<somTD_STovelPart_DeActivateFrame>(STovelPartClassData.DeActivateFrame)(self, ev,
                                                                                  frame);
}

void RecActivatingWindow(STovelPart* self, Environment* ev, KVLFrame* frame) {
  LogSelf("ActivatingWindow " + FakeFrame::NameOf(frame));
  Inherited<somTD_STovelPart_ActivatingWindow>(STovelPartClassData.ActivatingWindow)(self, ev,
                                                                                    frame);
}

void RecDeActivatingWindow(STovelPart* self, Environment* ev, KVLFrame* frame) {
  LogSelf("DeActivatingWindow " + FakeFrame::NameOf(frame));
  Inherited<somTD_STovelPart_DeActivatingWindow>(STovelPartClassData.DeActivatingWindow)(
      self, ev, frame);
}

KVLBoolean RecHandleMouseDown(STovelPart* self, Environment* ev, KVLPlatFacet* facet,
                              KVLPoint* where, KVLEventData event) {
  LogSelf("HandleMouseDown");
  return Inherited<somTD_STovelPart_HandleMouseDown>(STovelPartClassData.HandleMouseDown)(
      self, ev, facet, where, event);
}

KVLPlatWindow* RecCreateWindow(STovelPart* self, Environment* ev, KVLFrame* sourceFrame) {
  LogSelf("CreateWindow " + FakeFrame::NameOf(sourceFrame));
  return Inherited<somTD_STovelPart_CreateWindow>(STovelPartClassData.CreateWindow)(self, ev,
                                                                                   sourceFrame);
}

void RecCommonInitTovelPart(STovelPart* self, Environment* ev) {
  LogSelf("CommonInitTovelPart");
  Inherited<somTD_STovelPart_CommonInitTovelPart>(STovelPartClassData.CommonInitTovelPart)(self,
                                                                                         ev);
}

void RecSetGrafPortOrigin(STovelPart* self, Environment* ev, KVLPlatFacet* facet) {
  LogSelf("SetGrafPortOrigin " + FakeFrame::NameOf(facet->GetFrame()));
  Inherited<somTD_STovelPart_SetGrafPortOrigin>(STovelPartClassData.SetGrafPortOrigin)(self, ev,
                                                                                      facet);
}

void RecExternalize(KV_PersistentObject* self, Environment* ev) {
  LogSelf("Externalize");
  Inherited<somTD_KV_PersistentObject_Externalize>(KV_PersistentObjectClassData.Externalize)(self,
                                                                                            ev);
}

std::string UnitName(KVLStorageUnit* unit) {
  return unit ? "unit" + std::to_string(unit->GetID()) : "null";
}

void RecInitPersistentObject(KV_PersistentObject* self, Environment* ev, KVLStorageUnit* unit) {
  LogSelf("InitPersistentObject " + UnitName(unit));
  Inherited<somTD_KV_PersistentObject_InitPersistentObject>(
      KV_PersistentObjectClassData.InitPersistentObject)(self, ev, unit);
}

void RecInitPersistentObjectFromStorage(KV_PersistentObject* self, Environment* ev,
                                        KVLStorageUnit* unit) {
  LogSelf("InitPersistentObjectFromStorage " + UnitName(unit));
  Inherited<somTD_KV_PersistentObject_InitPersistentObjectFromStorage>(
      KV_PersistentObjectClassData.InitPersistentObjectFromStorage)(self, ev, unit);
}

KVLStorageUnit* RecGetStorageUnit(KV_PersistentObject* self, Environment* ev) {
  LogSelf("GetStorageUnit");
  return Inherited<somTD_KV_PersistentObject_GetStorageUnit>(
      KV_PersistentObjectClassData.GetStorageUnit)(self, ev);
}

KVLBoolean RecInitialized(KV_Object* self, Environment* ev) {
  LogSelf("Initialized");
  return Inherited<somTD_KV_Object_Initialized>(KV_ObjectClassData.Initialized)(self, ev);
}

KVLPart* RecGetProxy(KV_Object* self, Environment* ev) {
  LogSelf("GetProxy");
  return Inherited<somTD_KV_Object_GetProxy>(KV_ObjectClassData.GetProxy)(self, ev);
}

KVLULong RecGetRefCount(KV_RefCntObject* self, Environment* ev) {
  LogSelf("GetRefCount");
  return Inherited<somTD_KV_RefCntObject_GetRefCount>(KV_RefCntObjectClassData.GetRefCount)(self,
                                                                                           ev);
}

void RecFocusAcquired(KV_Part* self, Environment* ev, KVLTypeToken focus, KVLFrame* owner) {
  LogSelf("FocusAcquired " + FocusName(focus) + " " + FakeFrame::NameOf(owner));
  Inherited<somTD_KV_Part_FocusAcquired>(KV_PartClassData.FocusAcquired)(self, ev, focus, owner);
}

void RecFocusLost(KV_Part* self, Environment* ev, KVLTypeToken focus, KVLFrame* owner) {
  LogSelf("FocusLost " + FocusName(focus) + " " + FakeFrame::NameOf(owner));
  Inherited<somTD_KV_Part_FocusLost>(KV_PartClassData.FocusLost)(self, ev, focus, owner);
}

} // namespace

void RecordSelfCallsInto(CallLog* log, FakeSession* session) {
  gSelfLog = log;
  gSelfSession = session;
}

void BeforeEachSelfCall(std::function<void(const std::string& entry)> hook) {
  gBeforeSelfCall = std::move(hook);
}

SOMClass* RecordingTovelPartClass() {
  STovelPartNewClass(0, 0);
  static SOMClass* cls = ClassDescription::Make("RecordingTovelPart", "STovelPart", 0,
                                                &gRecordingClassData, &gRecordingCClassData)
                             .AddOverride("ActivateFrame", somMethod(&RecActivateFrame))
                             .AddOverride("DeActivateFrame", somMethod(&RecDeActivateFrame))
                             .AddOverride("ActivatingWindow", somMethod(&RecActivatingWindow))
                             .AddOverride("DeActivatingWindow", somMethod(&RecDeActivatingWindow))
                             .AddOverride("HandleMouseDown", somMethod(&RecHandleMouseDown))
                             .AddOverride("CreateWindow", somMethod(&RecCreateWindow))
                             .AddOverride("FocusAcquired", somMethod(&RecFocusAcquired))
                             .AddOverride("FocusLost", somMethod(&RecFocusLost))
                             .AddOverride("CommonInitTovelPart",
                                          somMethod(&RecCommonInitTovelPart))
                             .AddOverride("SetGrafPortOrigin", somMethod(&RecSetGrafPortOrigin))
                             .AddOverride("Externalize", somMethod(&RecExternalize))
                             .AddOverride("InitPersistentObject",
                                          somMethod(&RecInitPersistentObject))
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
  SOMClass* cls = gRecordingClassData.classObject;
  return cls ? somGetLiveObjectCount(cls) : 0;
}
