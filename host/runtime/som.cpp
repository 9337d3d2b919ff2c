//===- runtime/som.cpp - Class building and dispatch ----------------------===//
//
// Invariants of the runtime:
//  (1) A class's method table holds its parent's entries first, in the
//      parent's order, then one entry per method the class introduces, so a
//      token's slot means the same thing in every class derived from its
//      introducer. The table is flat and complete once the class is built,
//      and never changes after; callers resolve inline through it.
//  (2) A token, a data token and a method table live as long as their class;
//      classes live until their module's classes are unregistered, which is
//      refused while any of their objects lives.
//  (3) An object's first word is its class's method table; its instance data
//      follows, each class's block at the offset its data token records, every
//      block aligned for any type.
//  (4) The registry holds at most one class per name.
//
//===----------------------------------------------------------------------===//

#include "runtime/som.h"

#include <dlfcn.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

struct somDataTokenRec {
  const SOMClass* owner;
  std::size_t offset;
};

class SOMClass {
public:
  std::string name;
  SOMClass* parent = nullptr;
  /// The entries while the class is built; then copied into `mtab`.
  std::vector<somMethodPtr> entries;
  /// The flat table objects point at, made once the class is complete
  /// (invariant 1); `mtabBlock` holds it.
  somMethodTab* mtab = nullptr;
  std::unique_ptr<std::byte[]> mtabBlock;
  /// Plain method name -> slot, for finding the slot an override patches.
  std::map<std::string, std::size_t, std::less<>> slotsByName;
  std::vector<std::unique_ptr<somMethodTokenRec>> introducedTokens;
  /// The texts the introduced tokens' names point at.
  std::vector<std::unique_ptr<std::string>> methodNames;
  somDataTokenRec dataToken{};
  somMethodTabList parentList{};
  std::size_t instanceSize = 0;
  std::size_t liveObjects = 0;
  somClassDataStructure* classData = nullptr;
};

namespace {

/// Instance data blocks are aligned for any type (invariant 3).
constexpr std::size_t kDataAlignment = alignof(std::max_align_t);

std::size_t alignUp(std::size_t n) {
  return (n + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
}

std::map<std::string, std::unique_ptr<SOMClass>, std::less<>>& registry() {
  static std::map<std::string, std::unique_ptr<SOMClass>, std::less<>> classes;
  return classes;
}

const char* idText(const somId* idVariable) {
  return (idVariable && *idVariable && **idVariable) ? **idVariable : nullptr;
}

const char* idText(somId id) { return (id && *id) ? *id : nullptr; }

bool fail(const char* className, const std::string& reason) {
  somFlushTrace(); // the message follows the trace lines written before it
  std::fprintf(stderr, "somBuildClass: class %s: %s\n", className ? className : "(unnamed)",
               reason.c_str());
  return false;
}

/// Checks what somBuildClass reads before it changes anything.
bool isBuildable(const somStaticClassInfo& info, const char* name, std::int32_t major,
                 std::int32_t minor) {
  if (!name)
    return fail(name, "no class id");
  if (info.layoutVersion != somStaticClassInfoLayout)
    return fail(name, "layout version " + std::to_string(info.layoutVersion) + " is not " +
                          std::to_string(somStaticClassInfoLayout));
  if (info.numParents > 1)
    return fail(name, "more than one parent is not supported");
  if (info.numStaticMethods > info.maxMethods)
    return fail(name, "more new methods than maxMethods");
  if (!info.cds || !info.ccds)
    return fail(name, "no class-data record");
  if ((info.numStaticMethods && !info.smt) || (info.numStaticOverrides && !info.omt))
    return fail(name, "a method table is missing");
  if (major != 0 && static_cast<std::uint32_t>(major) != info.majorVersion)
    return fail(name, "major version " + std::to_string(major) + " requested, " +
                          std::to_string(info.majorVersion) + " built");
  if (minor > 0 && static_cast<std::uint32_t>(minor) > info.minorVersion)
    return fail(name, "minor version " + std::to_string(minor) + " requested, " +
                          std::to_string(info.minorVersion) + " built");
  return true;
}

SOMClass* findParent(const somStaticClassInfo& info, const char* name) {
  if (info.numParents == 0)
    return nullptr;
  const char* parentName = info.parents ? idText(info.parents[0]) : nullptr;
  SOMClass* parent = parentName ? somFindClass(parentName) : nullptr;
  if (!parent)
    fail(name,
         std::string("parent class ") + (parentName ? parentName : "(unnamed)") + " is not built");
  return parent;
}

/// Copies the parent's table and adds the new methods (invariant 1).
bool addMethods(SOMClass& cls, const somStaticClassInfo& info) {
  if (cls.parent) {
    cls.entries = cls.parent->entries;
    cls.slotsByName = cls.parent->slotsByName;
  }
  for (std::uint32_t i = 0; i < info.numStaticMethods; ++i) {
    const somStaticMethod_t& entry = info.smt[i];
    const char* methodName = idText(entry.methodId);
    if (!methodName || !entry.classData)
      return fail(cls.name.c_str(), "new method " + std::to_string(i + 1) + " has no name");
    if (cls.slotsByName.count(methodName))
      return fail(cls.name.c_str(),
                  std::string("new method ") + methodName + " is already defined");
    cls.methodNames.push_back(std::make_unique<std::string>(methodName));
    auto token = std::make_unique<somMethodTokenRec>(
        somMethodTokenRec{cls.entries.size(), &cls, cls.methodNames.back()->c_str()});
    cls.slotsByName.emplace(methodName, token->slot);
    cls.entries.push_back(entry.method);
    cls.introducedTokens.push_back(std::move(token));
  }
  return true;
}

bool applyOverrides(SOMClass& cls, const somStaticClassInfo& info) {
  for (std::uint32_t i = 0; i < info.numStaticOverrides; ++i) {
    const char* methodName = idText(info.omt[i].methodId);
    auto slot = methodName ? cls.slotsByName.find(methodName) : cls.slotsByName.end();
    if (slot == cls.slotsByName.end())
      return fail(cls.name.c_str(), std::string("override of unknown method ") +
                                        (methodName ? methodName : "(unnamed)"));
    cls.entries[slot->second] = info.omt[i].method;
  }
  return true;
}

/// Lays the finished entries out after the table's header, in one block.
void makeMethodTable(SOMClass& cls) {
  std::size_t count = cls.entries.size();
  cls.mtabBlock =
      std::make_unique<std::byte[]>(sizeof(somMethodTab) + count * sizeof(somMethodPtr));
  cls.mtab = new (cls.mtabBlock.get()) somMethodTab{&cls, count};
  std::uninitialized_copy(cls.entries.begin(), cls.entries.end(),
                          reinterpret_cast<somMethodPtr*>(cls.mtab + 1));
}

/// Publishes the tokens and the class into the records the class's module
/// reads; only called once the class is complete.
void publish(SOMClass& cls, const somStaticClassInfo& info) {
  for (std::uint32_t i = 0; i < info.numStaticMethods; ++i)
    *info.smt[i].classData = cls.introducedTokens[i].get();
  info.ccds->parentMtab = cls.parent ? &cls.parentList : nullptr;
  info.ccds->instanceDataToken = &cls.dataToken;
  info.cds->classObject = &cls;
  cls.classData = info.cds;
}

std::size_t dataOffsetOf(const SOMClass* parent) {
  return alignUp(parent ? parent->instanceSize : sizeof(SOMObject));
}

bool isInModule(const void* address, const void* moduleBase) {
  Dl_info where{};
  return dladdr(address, &where) != 0 && where.dli_fbase == moduleBase;
}

// SOMObject's own implementations: the root has no instance data to set up.
void SOMObject_somInit(SOMObject*) {}
void SOMObject_somUninit(SOMObject*) {}

} // namespace

SOMObjectClassDataStructure SOMObjectClassData;
somCClassDataStructure SOMObjectCClassData;

Environment* somGetGlobalEnvironment() {
  static Environment global{};
  return &global;
}

void SOMObject::somInit() {
  reinterpret_cast<somTD_SOMObject_somInit>(somResolve(this, SOMObjectClassData.somInit))(this);
}

void SOMObject::somUninit() {
  reinterpret_cast<somTD_SOMObject_somUninit>(somResolve(this, SOMObjectClassData.somUninit))(this);
}

SOMClass* SOMObject::somGetClass() { return mtab->classObject; }

SOMClass* SOMObjectNewClass(std::int32_t majorVersion, std::int32_t minorVersion) {
  static char className[] = "SOMObject";
  static char initName[] = "somInit", uninitName[] = "somUninit";
  static char initDescriptor[] = "::SOMObject::somInit";
  static char uninitDescriptor[] = "::SOMObject::somUninit";
  static somString classText = className, initText = initName, uninitText = uninitName;
  static somString initDescText = initDescriptor, uninitDescText = uninitDescriptor;
  static somId classId = &classText, initId = &initText, uninitId = &uninitText;
  static somId initDescId = &initDescText, uninitDescId = &uninitDescText;
  static somStaticMethod_t methods[] = {
      {&SOMObjectClassData.somInit, &initId, &initDescId,
       reinterpret_cast<somMethodPtr>(&SOMObject_somInit), somNoStubMarker(), nullptr},
      {&SOMObjectClassData.somUninit, &uninitId, &uninitDescId,
       reinterpret_cast<somMethodPtr>(&SOMObject_somUninit), somNoStubMarker(), nullptr},
  };
  static somStaticClassInfo info = {somStaticClassInfoLayout,
                                    2,
                                    0,
                                    0,
                                    0,
                                    0,
                                    1,
                                    0,
                                    0,
                                    2,
                                    0,
                                    classId,
                                    nullptr,
                                    0,
                                    nullptr,
                                    reinterpret_cast<somClassDataStructure*>(&SOMObjectClassData),
                                    &SOMObjectCClassData,
                                    methods,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    0};
  return somBuildClass(1, &info, majorVersion, minorVersion);
}

SOMClass* somBuildClass(std::int32_t inheritVars, somStaticClassInfo* info,
                        std::int32_t majorVersion, std::int32_t minorVersion) {
  assert(info && "somBuildClass needs a class description");
  const char* name = idText(info->classId);
  if (inheritVars != 1) {
    fail(name, "inheritVars must be 1");
    return nullptr;
  }
  if (!isBuildable(*info, name, majorVersion, minorVersion))
    return nullptr;
  if (SOMClass* existing = somFindClass(name))
    return existing; // invariant 4: building again answers the class built
  SOMClass* parent = findParent(*info, name);
  if (info->numParents == 1 && !parent)
    return nullptr;

  auto cls = std::make_unique<SOMClass>();
  cls->name = name;
  cls->parent = parent;
  if (!addMethods(*cls, *info) || !applyOverrides(*cls, *info))
    return nullptr;
  makeMethodTable(*cls); // invariant 1
  cls->dataToken = {cls.get(), dataOffsetOf(parent)};
  cls->instanceSize = cls->dataToken.offset + info->instanceDataSize;
  if (parent)
    cls->parentList = {parent->mtab, nullptr};
  publish(*cls, *info);
  SOMClass* built = cls.get();
  registry().emplace(cls->name, std::move(cls));
  return built;
}

SOMClass* somFindClass(const char* name) {
  if (!name)
    return nullptr;
  auto found = registry().find(std::string_view(name));
  return found == registry().end() ? nullptr : found->second.get();
}

const char* somGetClassName(const SOMClass* cls) { return cls->name.c_str(); }

SOMClass* somGetParentClass(const SOMClass* cls) { return cls->parent; }

bool somIsDescendedFrom(const SOMClass* cls, const SOMClass* ancestor) {
  for (; cls; cls = cls->parent)
    if (cls == ancestor)
      return true;
  return false;
}

std::size_t somGetInstanceSize(const SOMClass* cls) { return cls->instanceSize; }

somDToken somGetInstanceDataToken(const SOMClass* cls) { return &cls->dataToken; }

std::size_t somGetLiveObjectCount(const SOMClass* cls) { return cls->liveObjects; }

SOMObject* somNew(SOMClass* cls) {
  assert(cls && "somNew needs a class");
  void* memory = std::calloc(1, cls->instanceSize);
  if (!memory)
    throw std::bad_alloc();
  auto* obj = static_cast<SOMObject*>(memory);
  obj->mtab = cls->mtab; // invariant 3
  ++cls->liveObjects;
  obj->somInit();
  return obj;
}

void somFree(SOMObject* obj) {
  if (!obj)
    return;
  SOMClass* cls = obj->somGetClass();
  obj->somUninit();
  --cls->liveObjects;
  std::free(obj);
}

somMethodPtr somClassResolve(const SOMClass* cls, somMToken token) {
  if (!cls || !token || !somIsDescendedFrom(cls, token->introducer))
    return nullptr;
  return cls->mtab->entries()[token->slot];
}

void* somDataResolve(const SOMObject* obj, somDToken token) {
  assert(obj && token && "somDataResolve needs an object and a built data token");
  assert(somIsDescendedFrom(obj->mtab->classObject, token->owner) &&
         "the object is not of the class that owns this instance data");
  return const_cast<char*>(reinterpret_cast<const char*>(obj)) + token->offset;
}

somMethodPtr somParentNumResolve(somMethodTabs parentMtabs, int parentNumber, somMToken token) {
  assert(parentNumber >= 1 && "parents are numbered from 1");
  somMethodTabList* entry = parentMtabs;
  for (int i = 1; entry && i < parentNumber; ++i)
    entry = entry->next;
  assert(entry && "the class has no parent of that number");
  assert(token && somIsDescendedFrom(entry->mtab->classObject, token->introducer) &&
         "the parent does not have this method");
  return entry->mtab->entries()[token->slot];
}

const char* somGetMethodName(somMToken token) { return token->name; }

bool somUnregisterModuleClasses(const void* addressInModule) {
  Dl_info module{};
  if (dladdr(addressInModule, &module) == 0)
    return false;
  std::vector<std::string> doomed;
  for (auto& [name, cls] : registry())
    if (isInModule(cls->classData, module.dli_fbase)) {
      if (cls->liveObjects != 0)
        return false; // invariant 2
      doomed.push_back(name);
    }
  for (auto& [name, cls] : registry())
    for (SOMClass* up = cls->parent; up; up = up->parent)
      if (std::count(doomed.begin(), doomed.end(), up->name) &&
          !std::count(doomed.begin(), doomed.end(), name))
        return false; // a class outside the module derives from one inside
  for (const std::string& name : doomed)
    registry().erase(name);
  return true;
}
