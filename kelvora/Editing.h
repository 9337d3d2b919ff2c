//===- kelvora/Editing.h - The host's edits, undoable ---------------------===//
///
/// \file
/// Each edit the host makes to a document's frames is recorded here in the
/// draft's undo history (framework/UndoHistory.h) once it is done, with the
/// steps that take it back and do it again. The steps find frames by the
/// names the host gave them, since a frame given back by undo is a new
/// frame: names are what survive. Recorded: embedding a frame and taking it
/// away (remove-frame, cut), placing a frame in a window and taking it away
/// (remove), pasting, inserting a document, a drop (a move, a move into
/// another container, a copy), moving and resizing (both at once for a
/// reshape), view type and presentation changes, bringing an embedded frame
/// to the front and sending it to the back: each one action. An
/// edit that changes nothing is not recorded. Closing a frame or a window
/// is not an edit and is not recorded: an undo step whose frame has gone
/// since raises HostError and the history stays as it was.
///
/// A frame given back by undo is made anew for the same part, with the same
/// name, shape, place, view type and presentation, through its container's
/// CreateEmbeddedFrame (the part gets AddDisplayFrame, so its record for the
/// frame follows its own rules), or placed again in its window; the frames
/// embedded in it come back after it, each after its container. An embedded
/// frame comes back at its old place among its siblings: its container
/// brings each sibling that was above it to the front again, in order. A
/// placed frame comes back on top of the window's placed frames.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/Windows.h"

#include <string>
#include <vector>

class Draft;
struct Environment;
struct NamedFrame;

/// Where the steps of one document's edits find its frames.
struct EditingScope {
  WindowState& windows;
  Draft& draft;
  Environment* ev;
};

/// What makes a frame again as it is now.
struct FrameCopy {
  std::string name;
  KVLPart* part;
  /// The window a placed frame is in, or the frame an embedded one is in.
  std::string in;
  bool placed;
  POINTL at;
  RECTL shape;
  KVLTypeToken viewType;
  KVLTypeToken presentation;
  KVLID frameGroup;
  KVLBoolean overlaid;
  /// For the top frame of an embedded tree: the names of the siblings
  /// above it, bottom to top.
  std::vector<std::string> above = {};
};

/// A placed or embedded frame and every frame embedded in it, at any depth,
/// each after the frame it is embedded in.
using FrameTreeCopy = std::vector<FrameCopy>;

/// Makes the frame `copy` describes, for its part, under its name: placed
/// in its window (its part gets AddDisplayFrame), or embedded through its
/// container's CreateEmbeddedFrame; answers it, borrowed, or null when the
/// container's part embeds nothing. Raises HostError when the window or the
/// container is not shown; what the framework or a part raises passes on.
KVLFrame* MakeFrame(const EditingScope& scope, const FrameCopy& copy);

/// Copies `top` (a placed or embedded frame of scope's draft) with the
/// frames below it. Raises HostError for a root frame.
FrameTreeCopy CopyFrameTree(const EditingScope& scope, const NamedFrame& top);

/// `tree` has just been made (embedded or placed): undo takes its top frame
/// away as the host does, redo makes the tree again. The history holds a
/// reference on each part of the tree until the edit leaves it.
void RecordShown(const EditingScope& scope, FrameTreeCopy tree);
/// `tree`, copied just before, has just been taken away: undo makes it
/// again, redo takes it away. References as for RecordShown.
void RecordTakenAway(const EditingScope& scope, FrameTreeCopy tree);

/// Moves the frame named `name` so that its origin is at `at`: an embedded
/// frame in its containing frame's coordinates (ChangeExternalTransform), a
/// placed one in its window's. The window has no call that moves a placed
/// frame's facet, so a placed frame is placed again there under its name,
/// above the window's other placed frames (its part hears FacetRemoved and
/// FacetAdded). Raises HostError for a root frame or an unknown name.
void MoveFrameTo(const EditingScope& scope, const std::string& name, POINTL at);

/// `before`, copied just before, has just been taken away and `after`
/// shown in its place (a frame dropped into another container, shown
/// there by a new frame under the same name): one edit; undo takes `after`
/// away, then makes `before` again; redo the other way. References as for
/// RecordShown.
void RecordReplaced(const EditingScope& scope, FrameTreeCopy before, FrameTreeCopy after);

/// The frame named `name` has moved from `from` to `to` (as MoveFrameTo
/// counts them); steps move it with MoveFrameTo.
void RecordMove(const EditingScope& scope, const std::string& name, POINTL from, POINTL to);
/// The frame named `name` had shape `from` and was granted `to`; steps ask
/// for the other with RequestFrameShape, and raise HostError when it is not
/// granted as asked.
void RecordResize(const EditingScope& scope, const std::string& name, RECTL from, RECTL to);
/// The frame named `name` had its origin at `fromAt` and shape `fromShape`,
/// and now has `toAt` and `toShape`, as one edit: each step moves it
/// (MoveFrameTo), then asks for the shape (RequestFrameShape), and raises
/// HostError when that is not granted as asked.
void RecordReshape(const EditingScope& scope, const std::string& name, POINTL fromAt,
                   RECTL fromShape, POINTL toAt, RECTL toShape);

enum class FrameType { kViewType, kPresentation };
/// The frame named `name` had `from` as its view type or presentation and
/// has `to`; steps change it again, its part told as for the edit.
void RecordTypeChange(const EditingScope& scope, const std::string& name, FrameType type,
                      KVLTypeToken from, KVLTypeToken to);

enum class Restacking { kToFront, kToBack };
/// Asks the part containing the embedded frame named `name` to put it
/// above or below all the frames embedded with it: the event kKVLEvtMenu
/// with kKVLCmdBringToFront or kKVLCmdSendToBack, and the frame's ID, to its
/// HandleEvent for the containing frame. Raises HostError for a frame that
/// is not embedded or a containing part that does not restack (answers
/// kKVLFalse); what the framework or the part raises passes on.
void Restack(const EditingScope& scope, const std::string& name, Restacking to);
/// The names of the frames embedded with `embedded` above it, bottom to
/// top, and whether any is below it.
struct Siblings {
  std::vector<std::string> above;
  bool anyBelow;
};
Siblings SiblingsOf(const EditingScope& scope, const NamedFrame& embedded);
/// The embedded frame named `name`, with `before` its siblings then, has
/// just been restacked `to`: undo brings it and then each frame that was
/// above it to the front, redo restacks it again. A restack that changed
/// nothing is not recorded.
void RecordRestack(const EditingScope& scope, const std::string& name, Restacking to,
                   Siblings before);
