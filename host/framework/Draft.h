//===- framework/Draft.h - A document's draft -----------------------------===//
///
/// \file
/// The concrete draft: a UnitStore with the frames and parts made from it.
///
/// References: the draft holds one reference on every part and every frame
/// object it has made or read, and gives them back in Close. A frame holds
/// one reference on its part, and an embedded frame one on its containing
/// frame. A part holds one on each of its display frames (the part's own
/// business), a containing part one on each frame it embeds.
///
/// The document file is a UnitStore saved by SaveDocument; the draft's
/// metadata entry "root_part" holds the ID of the root part's storage unit,
/// and the window state keeps its windows under "windows".
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/storage/DocumentFile.h"
#include "framework/storage/UnitStore.h"
#include "framework/Frame.h"
#include "framework/FrameOwner.h"
#include "framework/UndoHistory.h"
#include "pm/Gpi.h"
#include "runtime/som.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SessionServices;

/// Whether a frame made by Draft::CreateFrame is a root frame (the one a
/// window shows at its bottom) or not.
enum class FrameRole { kRoot, kNotRoot };

class Draft : public FrameOwner {
public:
  explicit Draft(SessionServices& session);
  /// Asserts that Close has run.
  ~Draft() override;

  // KVLDraft
  KVLSession* GetSession() override;
  KVLStorageUnit* CreateStorageUnit() override;
  KVLStorageUnit* GetStorageUnit(KVLID id) override;
  /// The frame stored in unit `id`, read on first use (its part is made or
  /// found first, then its part info read through the part's ReadPartInfo),
  /// referenced. Raises kKVLErrInvalidID when the unit does not exist or
  /// holds no frame, and kKVLErrDocument when the part being made from
  /// storage asks for the same frame twice, or for a damaged embedding
  /// ([D10] of Draft.cpp). The part info is read only for the part being
  /// made, as it reads the frame (a frame read otherwise has none).
  KVLFrame* GetFrame(KVLID id) override;
  void ReleasePart(KVLPart* part) override;
  KVLDraftKey BeginClone(KVLDraft* destination) override;
  void EndClone(KVLDraftKey key) override;
  void AbortClone(KVLDraftKey key) override;
  /// As KVLDraft says; the frame is one of the draft's, so it is answered
  /// as the concrete frame. Runs in the order given there:
  /// AddDisplayFrame (see below), then DraftWindows::FrameEmbedded.
  Frame* CreateFrame(KVLFrame* containingFrame, KVLPlatShape* frameShape,
                     KVLPlatTransform* externalTransform, KVLPart* part, KVLTypeToken viewType,
                     KVLTypeToken presentation, KVLID frameGroupID, KVLBoolean isOverlaid) override;
  /// As KVLDraft says: DraftWindows::FrameUnembedding, then
  /// RemoveDisplayFrame (see below), then the frame leaves its containing
  /// frame's embedded frames, also when RemoveDisplayFrame raised.
  void RemoveFrame(KVLFrame* frame) override;

  SessionServices& GetOwningSession() override { return fSession; }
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
  /// `shape` (frame coordinates) in `role`, view type and presentation
  /// unset (kKVLNullTypeToken) unless given; referenced (the draft keeps its
  /// own reference too). The part is not told: call its AddDisplayFrame.
  Frame* CreateFrame(KVLPart* part, const RECTL& shape, FrameRole role, KVLTypeToken viewType = 0,
                     KVLTypeToken presentation = 0);

  /// The frames the draft has, in the order they were made or read.
  std::vector<Frame*> GetFrames() const;
  /// Whether the part of `frame` lists it, as far as the draft saw: it was
  /// given through AddDisplayFrame or read by the part as it was made.
  bool IsListedByItsPart(Frame* frame) const;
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
  /// Saved to the file it was opened from or last saved to (however the
  /// path is spelled: a link, "./", another name of the same file), the
  /// file must be as it was read or written then: a file another program
  /// has changed since is kept, and the save raises ("changed on disk
  /// since ..."). A file deleted since is written again.
  void Save(const std::string& path, bool overwriteForeign = false);
  /// Externalize, then write the whole draft to `path` as Save would, as a
  /// copy: the draft's path, the version a later Save expects and the undo
  /// history's saved mark stay as they were. Raises kKVLErrDocument as Save
  /// does (a file at `path` that is not a document is kept).
  void SaveCopy(const std::string& path);
  /// The path the draft was last opened from or saved to; "" for none.
  const std::string& GetPath() const { return fPath; }
  /// Where the next Save goes; a new path expects no particular file there.
  void SetPath(std::string path) {
    fPath = std::move(path);
    fVersion.reset();
  }
  /// Where the next Save goes, for a document that must not replace a file:
  /// that Save raises ("changed on disk ...") when a file has appeared at
  /// the path since, made by another program meanwhile.
  void SetNewPath(std::string path) {
    fPath = std::move(path);
    fVersion = kNoDocumentFile;
  }

  /// Closes the draft: its undo history disposes of its actions first (an
  /// error of a part's DisposeActionState passes on, and a second Close goes
  /// on from there), then its windows close, each frame listed by its part
  /// is closed through the part's CloseDisplayFrame, the draft gives back
  /// its references on frames and parts, and every part is freed. Answers the
  /// IDs of storage units still referenced afterwards (none when every
  /// reference came back).
  std::vector<KVLID> Close();
  bool IsClosed() const { return fClosed; }

  /// The draft's undo history, which Save marks saved and Close closes first.
  UndoHistory& GetUndoHistory() { return fHistory; }
  /// Whether the draft has changed since it was last saved, made or opened.
  bool IsChanged() const { return fHistory.IsChanged(); }

  /// Gives `frame` (one of this draft's) to its part with the part's
  /// AddDisplayFrame, and notes that the part lists it, so that Close closes
  /// it through the part. Frames that a part reads back while it is made from
  /// storage are noted the same way. Raises what the part raises
  /// (kKVLErrInvalidFrame for a frame of another part); nothing is noted then.
  void AddDisplayFrame(Frame* frame);
  /// Takes `frame` from its part with the part's RemoveDisplayFrame; Close
  /// then leaves it to the draft's own reference. Raises what the part raises
  /// (kKVLErrInvalidFrame when the part does not list it).
  void RemoveDisplayFrame(Frame* frame);
  /// As RemoveDisplayFrame, through the part's CloseDisplayFrame.
  void CloseDisplayFrame(Frame* frame);

  /// Copies the root part into `destination` (a draft of the same session,
  /// not this one) under one clone key: the part's unit, through the part's
  /// CloneInto, with its content; the units of all of this draft's frames;
  /// and the windows unit, which becomes the destination's "windows" entry.
  /// The copy then becomes the destination's root part, made from storage
  /// with its frames, and the copy of each embedded frame that its part
  /// lists is read (making its part), so the copy holds the same tree of
  /// frames in the same order. The draft is externalized first, so the copy is what a
  /// save would write. Every reference taken is given back. Asserts that
  /// there is a root part; on an error the key is aborted and the error
  /// passes on (the copies made so far stay in the destination).
  void CloneRootInto(Draft& destination);

  /// Copies the part of `frame` (one of this draft's) into `destination` (a
  /// draft of the same session, not this one) under one clone key: the
  /// part's unit through its CloneInto with `frame`'s unit as the initiating
  /// frame, and `frame`'s own unit, so the copy carries its part info. The
  /// frame's copy is written as a frame embedded in none and not a root, so
  /// nothing of the frame's containers comes along. The draft is
  /// externalized first (and `frame` written as it is afterwards). Answers
  /// the ID of the frame's copy, which `destination` reads with GetFrame
  /// (its part listing it, so its part info is read back). On an error the
  /// key is aborted and the error passes on.
  KVLID CopyFrameInto(Frame& frame, Draft& destination);

  /// Has a container take `frame` itself as an embedded frame: `frame` (one
  /// of this draft's, listed by its part, embedded in none and no root) is
  /// offered while `embed` runs, and the first CreateFrame for its part in
  /// that time answers `frame`, embedded as asked there (its own shape
  /// kept, its part not told again), in place of a new frame; `embed` is
  /// the container part's CreateEmbeddedFrame, so the container lists the
  /// frame as it lists any it embeds. Answers what `embed` answered (null:
  /// the container embeds nothing, `frame` is left as it was). Asserts the
  /// conditions on `frame`.
  KVLFrame* EmbedExistingFrame(Frame& frame, const std::function<KVLFrame*()>& embed);

private:
  friend class Session; // opens documents through ReadDocument

  /// Loads the document at `path` into this new draft, makes its root part
  /// and opens its windows when `openWindows`. Raises kKVLErrDocument (see LoadDocument) for a
  /// file that is not a readable document, and the error of making the root
  /// part or its windows, its message preceded by the path; every message is
  /// one line.
  void ReadDocument(const std::string& path, bool openWindows);
  /// Reads in `destination` the copies (`copyOf`, by original) of the
  /// embedded frames their parts list, down the tree in its order.
  void ReadEmbeddedCopies(Draft& destination, const std::map<Frame*, KVLID>& copyOf);
  /// The units a save starts from: the root part's, the windows unit and
  /// those of the frames the part lists.
  std::vector<KVLID> SavedRoots();
  /// The class of the part kind's registration, its module loaded. Raises
  /// kKVLErrUnknownKind or kKVLErrModule.
  SOMClass* LoadPartClass(const std::string& kind);
  /// A new object of `partClass` for the unit `id`, with its proxy; the draft
  /// holds the object's one reference.
  KVLPart* MakePart(SOMClass* partClass, KVLID id, const std::string& kind);
  /// The offered frame embedded in `container` as CreateFrame asked.
  Frame* EmbedOfferedFrame(Frame& container, POINTL offset, KVLID frameGroupID,
                           KVLBoolean isOverlaid);
  /// Gives back the draft's reference on a part whose initialisation raised.
  void DiscardPart(KVLPart* part);
  /// Makes the frame of `unit` in the draft, which holds the reference it
  /// is made with.
  Frame& MakeFrame(KVLStorageUnit* unit, KVLPart* part, bool isRoot, const RECTL& shape);
  /// The frame read or made with `id`, or null.
  Frame* FindFrame(KVLID id) const;
  /// Reads the stored frame `id`, which the draft does not have yet, with
  /// its containing frames ([D10] of Draft.cpp); the draft holds the
  /// reference it is made with. Raises as GetFrame does.
  Frame& ReadFrame(KVLID id);
  /// The embedding stored in the frame unit `unit`, once its containing
  /// frames are checked ([D10]); raises kKVLErrDocument, one line naming
  /// the frame, for what breaks it.
  std::optional<Frame::StoredEmbedding> CheckedEmbedding(KVLStorageUnit* unit);
  /// `frame` as one of this draft's frames; raises kKVLErrInvalidFrame
  /// naming `call` for null or a frame of another draft.
  Frame& OwnFrame(KVLFrame* frame, const char* call) const;
  void FreeFrame(Frame* frame) override;
  /// Each frame noted as listed gets its part's CloseDisplayFrame.
  void CloseListedFrames();
  /// The part's CloseDisplayFrame of `frame`; one it no longer lists is let be.
  void CloseDisplayFrameOf(KVLPart* part, Frame* frame);
  Environment* PartEnvironment();

  SessionServices& fSession;
  UnitStore fUnits;
  std::string fPath;
  /// What the file at fPath held when read or written by this draft.
  std::optional<DocumentVersion> fVersion;
  bool fClosed = false;
  UndoHistory fHistory;
  // Declared by the implementation; see Draft.cpp.
  struct Parts;
  std::unique_ptr<Parts> fParts;
};
