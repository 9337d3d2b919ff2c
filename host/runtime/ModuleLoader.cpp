//===- runtime/ModuleLoader.cpp - Part modules, loaded by module name -----===//

#include "runtime/ModuleLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cctype>

namespace {

using NewClassEntry = SOMClass* (*)(std::int32_t majorVersion, std::int32_t minorVersion);

bool isDirectory(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a directory counts as one; a failed stat answers
  // false.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string lastLoaderError() {
  // dlerror clears the error it reports, so this must run once, straight after the failed call.
  const char* text = ::dlerror();
  return text ? text : "unknown error";
}

} // namespace

ModuleLoader::ModuleLoader(std::string partsDirectory)
    : fPartsDirectory(std::move(partsDirectory)) {}

ModuleLoader::~ModuleLoader() {
  for (auto& [name, module] : fModules)
    if (forgetClassesOf(module))
      ::dlclose(module.handle);
}

bool ModuleLoader::forgetClassesOf(const Module& module) {
  // Without a known address no entry was ever found, so there is nothing to forget and the module
  // may be closed.
  return !module.knownAddress || somUnregisterModuleClasses(module.knownAddress);
}

bool ModuleLoader::IsPlainName(const std::string& name) {
  if (name.empty() || name.size() > 64 || std::isdigit(static_cast<unsigned char>(name[0])))
    return false;
  // The 0x7F test is needed because isalnum depends on the locale and may accept higher bytes.
  // Dots and slashes fail, so a module name cannot lead out of the parts directory.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_') ||
        static_cast<unsigned char>(c) > 0x7F)
      return false;
  return true;
}

ModuleLoader::Module& ModuleLoader::openModule(const std::string& moduleName) {
  if (auto loaded = fModules.find(moduleName); loaded != fModules.end())
    return loaded->second;
  if (!isDirectory(fPartsDirectory))
    throw ModuleLoadError("parts directory " + fPartsDirectory + " does not exist");
  const std::string path = fPartsDirectory + "/" + moduleName + ".so";
  if (!isRegularFile(path))
    throw ModuleLoadError("part module " + moduleName + " not found: looked for " + path);
  // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL keeps
  // the module's symbols from resolving those of libraries loaded later.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    throw ModuleLoadError("part module " + moduleName + " could not be loaded from " + path + ": " +
                          lastLoaderError());
  // Only a successful load is recorded, so a failed one is tried afresh next time. Map references
  // survive later insertions.
  return fModules.emplace(moduleName, Module{handle, nullptr}).first->second;
}

SOMClass* ModuleLoader::LoadClass(const std::string& moduleName, const std::string& className) {
  if (!IsPlainName(moduleName))
    throw ModuleLoadError("\"" + moduleName + "\" is not a module name");
  if (!IsPlainName(className))
    throw ModuleLoadError("\"" + className + "\" is not a class name");
  // The lookup goes by class name alone: a class already built is returned without opening
  // moduleName.
  if (SOMClass* built = somFindClass(className.c_str()))
    return built;
  Module& module = openModule(moduleName);
  const std::string entryName = className + "NewClass";
  auto entry = reinterpret_cast<NewClassEntry>(::dlsym(module.handle, entryName.c_str()));
  if (!entry)
    throw ModuleLoadError("part module " + moduleName + " has no entry " + entryName);
  // Stored before the call, so the module's classes can be found at unloading even if this entry
  // answers null. Any address inside the module serves, so overwriting an earlier one is harmless.
  module.knownAddress = reinterpret_cast<const void*>(entry);
  SOMClass* cls = entry(0, 0);
  if (!cls)
    throw ModuleLoadError("part module " + moduleName + " could not build class " + className);
  return cls;
}

bool ModuleLoader::Unload(const std::string& moduleName) {
  auto loaded = fModules.find(moduleName);
  if (loaded == fModules.end())
    return false;
  // Classes go before the code is unmapped, because their method tables point into it. On refusal
  // the module stays recorded and Unload can be called again.
  if (!forgetClassesOf(loaded->second))
    return false;
  ::dlclose(loaded->second.handle);
  fModules.erase(loaded);
  return true;
}
