//===- part/KV_Part.cpp - The part base class -----------------------------===//

#include "part/KV_Part.h"

#include "part/BaseClassHost.h"
#include "runtime/ClassDescription.h"

KV_PartClassDataStructure KV_PartClassData;
somCClassDataStructure KV_PartCClassData;

namespace {

using kv_detail::answerBaseCall;

// The method tables and the macros over them keep their columns.
// clang-format off
// The neutral base implementation of every KV_Part method.
#define KV_PART_BASE_ENTRY(Class, R, Name, Params, Args, Neutral)               \
  R Base_##Name(KV_Part* somSelf, Environment* ev KV_TAIL Params) {             \
    return answerBaseCall<R>("KV_Part", #Name, somSelf, ev,                     \
                             kv_detail::encodeArg(Neutral) KV_TAIL Args);       \
  }
KV_PART_METHODS(KV_PART_BASE_ENTRY)
#undef KV_PART_BASE_ENTRY

ClassDescription& describeKV_Part() {
  ClassDescription& description = ClassDescription::Make(
      "KV_Part", "KV_PersistentObject", 0,
      reinterpret_cast<somClassDataStructure*>(&KV_PartClassData), &KV_PartCClassData);
#define KV_PART_ADD_METHOD(Class, R, Name, Params, Args, Neutral)               \
  description.AddMethod(#Name, &KV_PartClassData.Name, somMethod(&Base_##Name));
  KV_PART_METHODS(KV_PART_ADD_METHOD)
#undef KV_PART_ADD_METHOD
  // clang-format on
  return description;
}

} // namespace

SOMClass* KV_PartNewClass(std::int32_t, std::int32_t) {
  if (KV_PartClassData.classObject)
    return KV_PartClassData.classObject;
  KV_PersistentObjectNewClass(0, 0);
  static ClassDescription& description = describeKV_Part();
  return description.Build();
}
