//===- kvl/KVLPart.h - The framework's proxy for a part -------------------===//
#pragma once

#include "kvl/KVLTypes.h"

class KV_Part;

/// Stands for a part object on the framework's side: frames, drafts and the
/// arbitrator hold KVLPart pointers and reach the part through it.
class KVLPart {
public:
  KVLPart(KV_Part* realPart, KVLDraft* draft, KVLID storageUnitID, const char* kind)
      : fRealPart(realPart), fDraft(draft), fID(storageUnitID), fKind(kind) {}

  KVLPart(const KVLPart&) = delete;
  KVLPart& operator=(const KVLPart&) = delete;

  /// The part object; null once the draft has released the part.
  KV_Part* GetRealPart() const { return fRealPart; }
  KVLDraft* GetDraft() const { return fDraft; }
  /// The ID of the part's own storage unit.
  KVLID GetID() const { return fID; }
  /// The kind the part was created for, e.g. "Torvo:Kind:Tovel".
  const char* GetKind() const { return fKind; }

  /// Called by the draft when it frees the part object.
  void Detach() { fRealPart = nullptr; }

private:
  KV_Part* fRealPart;
  KVLDraft* fDraft;
  KVLID fID;
  const char* fKind;
};
