//===- framework/Draft.h - A document's draft -----------------------------===//
///
/// \file
/// The concrete draft: a UnitStore with the frames and parts made from it.
///
/// References: the draft holds one reference on every part and every frame
/// object it has made or read, and gives them back in Close. A frame holds
/// one reference on its part. A part holds one on each of its display frames
/// (the part's own business).
///
/// The document file is a UnitStore saved by SaveDocument; the draft's
/// metadata entry "root_part" holds the ID of the root part's storage unit,
/// and the window state keeps its windows under "windows".
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/KVLDraft.h"
#include "framework/storage/UnitStore.h"
#include "pm/Gpi.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class Frame;
class Session;

class Draft : public KVLDraft {
public:
  explicit Draft(Session& session);
  /// Asserts that Close has run.
  ~Draft() override;

  // KVLDraft
  KVLSession* GetSession() override;
  KVLStorageUnit* CreateStorageUnit() override;
  KVLStorageUnit* GetStorageUnit(KVLID id) override;
  /// The frame stored in unit `id`, read on first use (its part is made or
  /// found first, then its part info read through the part's ReadPartInfo),
  /// referenced. Raises kKVLErrInvalidID when the unit does not exist or
  /// holds no frame.
  KVLFrame* GetFrame(KVLID id) override;
  void ReleasePart(KVLPart* part) override;
  KVLDraftKey BeginClone(KVLDraft* destination) override;
  void EndClone(KVLDraftKey key) override;
  void AbortClone(KVLDraftKey key) override;

  Session& GetOwningSession() { return fSession; }
  UnitStore& GetUnits() { return fUnits; }

  /// A new part of `kind` in a new storage unit: the module is loaded by the
  /// kind's registration, the object created, its proxy made, and InitPart
  /// called. The draft holds the part's one reference. Raises
  /// kKVLErrUnknownKind for a kind not registered and kKVLErrModule (with the
  /// loader's message) when the module or class cannot be had.
  KVLPart* CreatePart(const std::string& kind);

  /// The part whose storage unit is `id`: made once per draft with
  /// InitPartFromStorage, found again afterwards. Raises kKVLErrInvalidID
  /// when the unit holds no part, kKVLErrUnknownKind for an unregistered kind.
  KVLPart* GetPart(KVLID id);

  /// A new frame in a new storage unit that displays `part`, with shape
  /// `shape` (frame coordinates), root or not, view type and presentation
  /// unset (kKVLNullTypeToken) unless given; referenced (the draft keeps its
  /// own reference too). The part is not told: call its AddDisplayFrame.
  Frame* CreateFrame(KVLPart* part, const RECTL& shape, bool isRoot,
                     KVLTypeToken viewType = 0, KVLTypeToken presentation = 0);

  /// The frames the draft has, in the order they were made or read.
  std::vector<Frame*> GetFrames() const;
  /// The parts the draft has.
  std::vector<KVLPart*> GetParts() const;

  void SetRootPart(KVLPart* part);
  /// The root part, or null.
  KVLPart* GetRootPart() const;

  /// Writes every part (its Externalize, which externalizes its frames) and
  /// every frame into storage, and the windows into their units.
  void Externalize();
  /// Externalize, then save the whole draft to `path` in one transaction
  /// (see SaveDocument). Raises kKVLErrDocument; the old file stays as it was.
  void Save(const std::string& path, bool overwriteForeign = false);
  /// The path the draft was last opened from or saved to; "" for none.
  const std::string& GetPath() const { return fPath; }
  void SetPath(std::string path) { fPath = std::move(path); }

  /// Closes the draft: its windows close, each frame listed by its part is
  /// closed through the part's CloseDisplayFrame, the draft gives back its
  /// references on frames and parts, and every part is freed. Answers the
  /// IDs of storage units still referenced afterwards (none when every
  /// reference came back).
  std::vector<KVLID> Close();
  bool IsClosed() const { return fClosed; }

private:
  Session& fSession;
  UnitStore fUnits;
  std::string fPath;
  bool fClosed = false;
  // Declared by the implementation; see Draft.cpp.
  struct Parts;
  std::unique_ptr<Parts> fParts;
};
