//===- kelvora/ScriptLanguage.cpp - Every command of session scripts ------===//
//
// One row per command: keyword, usage, description, parser, handler. A
// parser reads the words after the keyword into a tuple of values; the
// handler takes the script's context and those values. Parsers that several
// commands share come first; a command's own parser and its handler are
// written in its row.
//
//===----------------------------------------------------------------------===//

#include "ScriptLanguage.h"

#include "Interpreter.h"

#include "framework/Windows.h"
#include "runtime/som.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <tuple>
#include <variant>

namespace {

/// A row whose parser's tuple is handed to `handle` after the context.
template <class Parse, class Handle>
ScriptCommand row(const char* keyword, const char* usage, const char* description, Parse parse,
                  Handle handle) {
  // Two stages: the outer lambda runs while the script is parsed, so bad words raise then; the
  // inner one it returns runs later, when the command is executed. A parser therefore can't ask
  // about open documents or frames, while a handler can.
  return {keyword, usage, description, [parse, handle](const Words& words) -> ScriptAction {
            // The tuple is moved into the action, which then owns its values and needs neither the
            // Words nor the script's text. std::function must be copyable, so every type a parser
            // puts in its tuple must be copyable too.
            return [values = parse(words), handle](ScriptContext& context) {
              // The tuple is spread into separate arguments, so a handler's parameters must match
              // its parser's tuple in number and order; the empty tuple of noWords calls the
              // handler with the context alone. The values are const here, so running an action
              // does not use them up.
              std::apply([&](const auto&... value) { handle(context, value...); }, values);
            };
          }};
}

// Parsers shared by several commands. Braced tuples keep the words checked
// from left to right, so the first bad word is the one reported.

std::tuple<> noWords(const Words& w) {
  // The count is checked before any word is read, here and in the parsers below. Words::At uses
  // vector::at, which would raise std::out_of_range for a missing word instead of the usage
  // message.
  w.RequireCount(0, 0);
  return {};
}

std::tuple<std::string> oneName(const Words& w) {
  w.RequireCount(1, 1);
  return {w.Name(0)};
}

std::tuple<std::string> oneDocument(const Words& w) {
  w.RequireCount(1, 1);
  return {w.PathAt(0)};
}

// The word is taken as it stands, with no check of its form. The focus commands use this, so a
// focus name is first judged when the command runs.
std::tuple<std::string> oneWord(const Words& w) {
  w.RequireCount(1, 1);
  return {w.At(0)};
}

/// A frame's name and the name of a type (a view type or a presentation).
std::tuple<std::string, std::string> frameAndType(const Words& w) {
  // Only the frame's name is checked for form; the type name is passed on as written.
  w.RequireCount(2, 2);
  return {w.Name(0), w.At(1)};
}

std::tuple<std::uint32_t> oneCount(const Words& w) {
  w.RequireCount(1, 1);
  return {w.CountAt(0)};
}

// A missing size stays an empty optional instead of becoming a default here, so the handler can
// tell "window W" from "window W 320x240" and leave the choice to OpenWindow.
std::tuple<std::string, std::optional<Size>> nameAndOptionalSize(const Words& w) {
  w.RequireCount(1, 2);
  std::string name = w.Name(0);
  std::optional<Size> size;
  if (w.Count() == 2)
    size = w.SizeAt(1);
  return {name, size};
}

/// A document, the kind after `kind` (the default kind without it), and
/// whether `force` ends the line.
std::tuple<std::string, std::string, bool> newWords(const Words& w) {
  // Four is the longest form, "DOC kind KIND force". This first check is loose; the one at the end
  // rejects words left over once the optional parts are known.
  w.RequireCount(1, 4);
  std::string document = w.PathAt(0);
  std::string kind = kDefaultPartKind;
  std::size_t next = 1;
  // Without this test "new a.kvd kind" would fall through to the check for "force" and be reported
  // as a wrong keyword, when it is the value that is missing.
  if (w.Count() == 2 && w.At(1) == "kind")
    Words::Fail("'kind' needs a value");
  // The word after "kind" is taken as the kind whatever it says, so in "new a.kvd kind force" the
  // kind is "force" and nothing is forced.
  if (w.Count() >= 3 && w.At(1) == "kind") {
    kind = w.At(2);
    next = 3;
  }
  // `next` is the first word not yet used: 1 without a kind, 3 with one. Whatever stands there has
  // to be "force".
  if (next < w.Count())
    w.RequireKeyword(next, "force");
  // Refuses words after "force": "new a.kvd force force" has three words with next = 1, so at most
  // two are allowed. "new a.kvd kind K force" has four with next = 3 and passes.
  w.RequireCount(1, next + 1);
  return {document, kind, next < w.Count()};
}

std::tuple<std::string, std::string> twoNames(const Words& w) {
  w.RequireCount(2, 2);
  return {w.Name(0), w.Name(1)};
}

std::tuple<std::string, POINTL> nameAndPosition(const Words& w) {
  w.RequireCount(2, 2);
  return {w.Name(0), w.PositionAt(1)};
}

std::tuple<std::string, Size> nameAndSize(const Words& w) {
  w.RequireCount(2, 2);
  return {w.Name(0), w.SizeAt(1)};
}

/// A window, a picture's path and whether `adorned` follows them.
std::tuple<std::string, std::string, bool> drawWords(const Words& w) {
  // With the count held to two or three, a third word can only be "adorned", so the count alone
  // gives the flag in the returned tuple.
  w.RequireCount(2, 3);
  if (w.Count() == 3)
    w.RequireKeyword(2, "adorned");
  return {w.Name(0), w.PathAt(1), w.Count() == 3};
}

/// "F in W at X,Y size WxH [view VIEW] [presentation PRESENTATION]" from
/// word `first` on, to the end of the line.
NewFrame newFrameFrom(const Words& w, std::size_t first) {
  // Seven words are fixed (F in W at X,Y size WxH) and two optional pairs add four. With first = 0
  // that means 7 to 11 words, with first = 2 for `embed` 9 to 13. The minimum makes every fixed
  // index below valid.
  w.RequireCount(first + 7, first + 11);
  w.RequireKeyword(first + 1, "in");
  w.RequireKeyword(first + 3, "at");
  w.RequireKeyword(first + 5, "size");
  // The keywords were checked first, so a misplaced word is reported as such and not as a bad name
  // or size. The two empty braces leave view and presentation unset.
  NewFrame frame{w.Name(first), w.Name(first + 2), w.PositionAt(first + 4), w.SizeAt(first + 6),
                 {}, {}};
  // The optional part is read in pairs of keyword and value, in either order.
  for (std::size_t i = first + 7; i < w.Count(); i += 2) {
    // `slot` points at the field of `frame` that the keyword fills, so the checks below serve both
    // keywords; null means the word is neither.
    std::optional<std::string>* slot = w.At(i) == "view"           ? &frame.view
                                       : w.At(i) == "presentation" ? &frame.presentation
                                                                   : nullptr;
    if (!slot)
      Words::Fail("expected 'view' or 'presentation' where " + QuotedWord(w.At(i)) + " stands");
    // This tests whether the optional already holds a value, not the pointer, which is known to be
    // set by now. An empty value would count as given too.
    if (*slot)
      Words::Fail(QuotedWord(w.At(i)) + " is given twice");
    // Catches a keyword that ends the line: with eight words from `first` = 0, i is 7 and i + 1
    // equals the count, so there is no value to read.
    if (i + 1 == w.Count())
      Words::Fail(QuotedWord(w.At(i)) + " needs a value");
    *slot = w.At(i + 1);
  }
  return frame;
}

std::tuple<NewFrame> frameWords(const Words& w) { return {newFrameFrom(w, 0)}; }

/// "KIND as F in C at X,Y size WxH [...]": the frame of a new part of KIND.
std::tuple<std::string, NewFrame> embedWords(const Words& w) {
  // The minimum of two only makes words 0 and 1 readable. "embed KIND as" passes here and is
  // refused by newFrameFrom, which wants at least nine words when it starts at 2.
  w.RequireCount(2, 13);
  std::string kind = w.At(0);
  w.RequireKeyword(1, "as");
  return {kind, newFrameFrom(w, 2)};
}

/// A frame's name and "on" or "off".
std::tuple<std::string, bool> nameAndSwitch(const Words& w) {
  // Anything but the exact words "on" and "off" is refused, so the comparison in the returned
  // tuple can't turn a misspelling into "off".
  w.RequireCount(2, 2);
  std::string name = w.Name(0);
  if (w.At(1) != "on" && w.At(1) != "off")
    Words::Fail("expected 'on' or 'off' where " + QuotedWord(w.At(1)) + " stands");
  return {name, w.At(1) == "on"};
}

// What `expect` can ask, and how each is checked.

enum class Flag { kActive, kInactive, kNeedsActivating, kNoActivating };
// Each of these structs holds one form of `expect` as parsed. A new form needs a struct, a place
// in Expectation, a branch in expectWords and a `check` overload; without the overload the
// std::visit in the `expect` row does not compile.
struct FlagExpected {
  std::string frame;
  Flag flag;
};
struct ColourExpected {
  std::string frame;
  Colour colour;
};
// `found` is a plain function pointer, so one struct serves all four counts. It is called when the
// expectation is checked, not when it is parsed. `what` points at a string literal and needs no
// owner.
struct CountExpected {
  const char* what; ///< "frames", "beeps", "undo" or "redo"
  std::size_t (*found)(Host&);
  std::uint32_t count;
};
/// The innermost frame under a point of a window.
struct FrameAtExpected {
  std::string window;
  POINTL at;
  std::string frame;
};
/// The frame a frame is embedded in; "none" for one embedded in none.
struct ContainerExpected {
  std::string frame;
  std::string container;
};
/// The frame holding a focus; "none" when no frame holds it.
struct FocusExpected {
  std::string focus;
  std::string frame;
};
/// Whether the document has changes a save would keep.
struct ChangedExpected {
  bool changed;
};
using Expectation = std::variant<FlagExpected, ColourExpected, CountExpected, FrameAtExpected,
                                 ContainerExpected, FocusExpected, ChangedExpected>;

// One map serves both directions: expectWords looks words up in it and flagName goes back from
// flag to word, so messages use the spelling the parser accepts.
const std::map<std::string, Flag>& flagWords() {
  static const std::map<std::string, Flag> flags = {
      {"active", Flag::kActive},
      {"inactive", Flag::kInactive},
      {"needs-activating", Flag::kNeedsActivating},
      {"no-activating", Flag::kNoActivating},
  };
  return flags;
}

// Searches by value, which is fine for so small a map. The pointer returned stays valid because
// the map is static and const.
const char* flagName(Flag flag) {
  for (const auto& [word, named] : flagWords())
    if (named == flag)
      return word.c_str();
  return "?";
}

/// The state of `info` that `flag` asks about, in the words of the flag.
const char* stateOf(const FrameState& info, Flag flag) {
  // Opposite flags share a branch, because the answer is the frame's real state and not yes or no.
  // Asked about kInactive, an active frame gives "active", which differs from the expected
  // "inactive" and is also the right word for the message.
  switch (flag) {
  case Flag::kActive:
  case Flag::kInactive: return info.active ? "active" : "inactive";
  case Flag::kNeedsActivating:
  case Flag::kNoActivating: return info.needsActivating ? "needs-activating" : "no-activating";
  }
  return "?";
}

/// A frame's name, or "none".
std::string nameOrNone(const Words& w, std::size_t index) {
  // "none" is recognised before the name check and is kept as text, so in these places it means no
  // frame even if a frame bears that name.
  return w.At(index) == "none" ? "none" : w.Name(index);
}

// The number of words picks the form first: five for a point in a window, three for colour,
// container or focus, two for flags, counts and the document's state. Keywords then decide within
// each group.
std::tuple<Expectation> expectWords(const Words& w) {
  w.RequireCount(2, 5);
  if (w.Count() >= 4) {
    // Four words fit no form; they enter this branch so that this check refuses them with the
    // usage message.
    w.RequireCount(5, 5);
    w.RequireKeyword(1, "at");
    w.RequireKeyword(3, "frame");
    return {FrameAtExpected{w.Name(0), w.PositionAt(2), nameOrNone(w, 4)}};
  }
  if (w.Count() == 3) {
    // The program's word is "colour"; "color", as earlier scripts and
    // recordings spell it, means the same.
    if (w.At(1) == "colour" || w.At(1) == "color")
      return {ColourExpected{w.Name(0), w.ColourAt(2)}};
    // The middle word is tested before the first, so a frame may be called "focus": "expect focus
    // in C" asks for that frame's container, while "expect focus Key F" goes on to the focus form.
    if (w.At(1) == "in")
      return {ContainerExpected{w.Name(0), nameOrNone(w, 2)}};
    // The focus name is taken unchecked, as in `hold-focus`; only the frame's name must have the
    // form of a name.
    if (w.At(0) == "focus")
      return {FocusExpected{w.At(1), nameOrNone(w, 2)}};
    // Word 1 is known not to be "colour" here, so this call raises, and no three-word line reaches
    // the two-word forms below.
    w.RequireKeyword(1, "colour");
  }
  // A flag word decides first, so a frame may be named "frames" or "beeps".
  if (auto flag = flagWords().find(w.At(1)); flag != flagWords().end())
    return {FlagExpected{w.Name(0), flag->second}};
  // The lambda captures nothing and so converts to the function pointer in CountExpected. No host
  // exists for the parser; the lambda is handed one at the check.
  if (w.At(0) == "frames")
    return {CountExpected{"frames", [](Host& h) { return h.FrameCount(); }, w.CountAt(1)}};
  if (w.At(0) == "beeps")
    return {CountExpected{"beeps", [](Host& h) { return h.BeepCount(); }, w.CountAt(1)}};
  // Both words are tested together, so "expect document saved" falls through to the final error,
  // which then names "saved".
  if (w.At(0) == "document" && (w.At(1) == "changed" || w.At(1) == "unchanged"))
    return {ChangedExpected{w.At(1) == "changed"}};
  if (w.At(0) == "undo")
    return {CountExpected{"undo", [](Host& h) { return h.UndoableCount(); }, w.CountAt(1)}};
  if (w.At(0) == "redo")
    return {CountExpected{"redo", [](Host& h) { return h.RedoableCount(); }, w.CountAt(1)}};
  // Reached by two-word lines that match no form. The second word is the one named, since the
  // first may be a frame's name. Fail does not return, so no value is needed after it.
  Words::Fail("unknown expectation " + QuotedWord(w.At(1)) +
              " (expected active, inactive, needs-activating, no-activating or colour)");
}

// A frame without state gives "no part info", which equals none of the flag words, so the
// expectation fails with a readable reason instead of reading an empty optional.
void check(ScriptContext& c, const FlagExpected& e) {
  std::optional<FrameState> info = c.GetHost().InfoOf(e.frame);
  c.Check(e.frame + " " + flagName(e.flag), info ? stateOf(*info, e.flag) : "no part info",
          flagName(e.flag));
}

// Both colours go through FormatColour, so the way the script spelled its colour makes no
// difference to the comparison.
void check(ScriptContext& c, const ColourExpected& e) {
  std::optional<FrameState> info = c.GetHost().InfoOf(e.frame);
  c.Check(e.frame + " colour " + FormatColour(e.colour),
          info ? FormatColour(info->colour) : "no part info", FormatColour(e.colour));
}

// The count is taken from the host at this moment, so it reflects the commands already run. Both
// numbers are passed as decimal text.
void check(ScriptContext& c, const CountExpected& e) {
  c.Check(std::to_string(e.count) + " " + e.what, std::to_string(e.found(c.GetHost())),
          std::to_string(e.count));
}

// The first argument repeats the expectation in the script's own form, for example "W at 10,20
// frame F"; the two after it are what was found and what was expected.
void check(ScriptContext& c, const FrameAtExpected& e) {
  c.Check(e.window + " at " + std::to_string(e.at.x) + "," + std::to_string(e.at.y) + " frame " +
              e.frame,
          c.GetHost().InnermostFrameAt(e.window, e.at), e.frame);
}

void check(ScriptContext& c, const ContainerExpected& e) {
  c.Check(e.frame + " in " + e.container, c.GetHost().ContainingFrameOf(e.frame), e.container);
}

// The boolean is turned into the same two words on both sides, so what was found and what was
// expected can be set against each other as text.
void check(ScriptContext& c, const ChangedExpected& e) {
  const char* expected = e.changed ? "changed" : "unchanged";
  c.Check(std::string("document ") + expected,
          c.GetHost().HasUnsavedChanges() ? "changed" : "unchanged", expected);
}

void check(ScriptContext& c, const FocusExpected& e) {
  c.Check("focus " + e.focus + " " + e.frame, c.GetHost().FocusOwnerOf(e.focus), e.frame);
}

using C = ScriptContext;
using S = const std::string&;

/// Making, opening, saving and cloning the document.
std::vector<ScriptCommand> documentCommands() {
  return {
      row("new", "new DOC [kind KIND] [force]",
          "a new document, saved as `DOC`, whose root part is a new part of kind `KIND` (a "
          "colour-box part without it); no window yet; it becomes the current document, beside "
          "any open already. An existing file is refused unless `force` is given (and even then "
          "only a document is replaced)",
          newWords,
          [](C& c, S document, S kind, bool force) {
            // The path is worked out once, so that the check for an existing file and the creation
            // below concern the same file.
            std::string path = c.Path(document);
            // This check must come before NewDocument, so that a refusal leaves the open documents
            // as they were. With `force` it is skipped, and the flag is passed on for NewDocument
            // to act on.
            if (!force)
              RequireNothingAt(path, "write 'new DOC force' to replace a document");
            c.GetHost().NewDocument(path, force, kind);
          }),
      row("open", "open DOC",
          "opens a document, beside any open already, and makes it the current one; its windows "
          "and frames come back under their names. A document open already is refused",
          oneDocument,
          [](C& c, S document) { c.GetHost().OpenDocument(c.Path(document)); }),
      row("save", "save", "saves the current document", noWords, [](C& c) { c.GetHost().Save(); }),
      row("save-as", "save-as DOC", "saves the document as `DOC`", oneDocument,
          [](C& c, S document) { c.GetHost().SaveAs(c.Path(document)); }),
      row("close", "close",
          "closes every window and frame of the current document and releases its part; the "
          "document opened before it becomes the current one",
          noWords,
          [](C& c) { c.GetHost().CloseDocument(); }),
      row("clone-into", "clone-into DOC",
          "clones the part (with its frames and windows) into a new document saved as `DOC`; the "
          "file of another open document is refused",
          oneDocument, [](C& c, S document) { c.GetHost().CloneInto(c.Path(document)); }),
  };
}

/// Which of the open documents the commands act on.
std::vector<ScriptCommand> documentChoiceCommands() {
  // `use` takes its path through the context as `new` and `open` do, so a relative name means the
  // same file in all three.
  return {
      row("use", "use DOC",
          "makes the open document `DOC` (as `new` or `open` named it; any path to the same file) "
          "the current one: every command after it names windows and frames of `DOC` and acts "
          "on it, until the next `use`, `new`, `open` or `close`",
          oneDocument, [](C& c, S document) { c.GetHost().UseDocument(c.Path(document)); }),
  };
}

/// Windows and frames: made, taken away, given view types and presentations.
std::vector<ScriptCommand> frameCommands() {
  // `remove` and `close-frame` share RemoveFrame and differ only in the FrameLeaving value, which
  // says how the part is told. The rows check the form of names alone; whether a frame or window
  // exists is found out when the command runs.
  return {
      row("window", "window W [WxH]",
          "the part's `Open`: a new window `W` with its root frame `W` (default 320x240)",
          nameAndOptionalSize,
          [](C& c, S window, const std::optional<Size>& size) {
            c.GetHost().OpenWindow(window, size);
          }),
      row("frame", "frame F in W at X,Y size WxH [view VIEW] [presentation PRESENTATION]",
          "a further display frame `F`, not a root frame, placed in window `W`", frameWords,
          [](C& c, const NewFrame& frame) { c.GetHost().AddFrame(frame); }),
      row("remove", "remove F",
          "takes frame `F` from the part (`RemoveDisplayFrame`) and from its window", oneName,
          [](C& c, S frame) { c.GetHost().RemoveFrame(frame, Host::FrameLeaving::kRemoved); }),
      row("close-frame", "close-frame F",
          "takes frame `F` from the part (`CloseDisplayFrame`) and from its window", oneName,
          [](C& c, S frame) { c.GetHost().RemoveFrame(frame, Host::FrameLeaving::kClosed); }),
      row("view", "view F VIEW",
          "gives frame `F` the view type `VIEW` (a type name such as `Kelvora:ViewAs:Frame`); "
          "the part gets `ViewTypeChanged`",
          frameAndType, [](C& c, S frame, S view) { c.GetHost().ChangeViewType(frame, view); }),
      row("presentation", "presentation F PRESENTATION",
          "gives frame `F` the presentation `PRESENTATION` (such as "
          "`TovelPart:Presentation:Normal`); the part gets `PresentationChanged`",
          frameAndType,
          [](C& c, S frame, S presentation) {
            c.GetHost().ChangePresentation(frame, presentation);
          }),
      row("open-frame", "open-frame F W",
          "the part's `Open` with frame `F`: the part brings its remembered window forward, or "
          "makes a new window, named `W` with its root frame",
          twoNames, [](C& c, S frame, S window) { c.GetHost().OpenWithFrame(frame, window); }),
  };
}

/// Frames embedded in frames: made, moved, resized, revealed, taken away.
std::vector<ScriptCommand> embeddingCommands() {
  // `embed` and `frame` share the NewFrame struct, but its second name differs in meaning: here it
  // is the containing frame C, for `frame` it is the window W.
  return {
      row("embed",
          "embed KIND as F in C at X,Y size WxH [view VIEW] [presentation PRESENTATION]",
          "a new part of kind `KIND`, shown in a new frame `F` that the part of frame `C` embeds "
          "(its `CreateEmbeddedFrame`) with its origin at `X,Y` of `C`'s frame coordinates",
          embedWords,
          [](C& c, S kind, const NewFrame& frame) { c.GetHost().EmbedFrame(kind, frame); }),
      row("move-frame", "move-frame F X,Y",
          "moves frame `F` to `X,Y`: an embedded one of its containing frame's coordinates "
          "(`ChangeExternalTransform`), a placed one of its window's, kept inside the window and "
          "placed again above the other placed frames",
          nameAndPosition, [](C& c, S frame, POINTL to) { c.GetHost().MoveFrame(frame, to); }),
      row("resize-frame", "resize-frame F WxH",
          "asks for frame `F` to be `WxH` (its `RequestFrameShape`): the containing part grants "
          "what fits, a placed frame gets what fits inside its window, and the log says what was "
          "granted",
          nameAndSize, [](C& c, S frame, Size size) { c.GetHost().ResizeFrame(frame, size); }),
      row("remove-frame", "remove-frame F",
          "the containing part takes embedded frame `F` away (its `RemoveEmbeddedFrame`)", oneName,
          [](C& c, S frame) { c.GetHost().RemoveEmbeddedFrame(frame); }),
      row("reveal", "reveal F",
          "the containing part moves embedded frame `F` the least that brings it inside its own "
          "frame (its `RevealFrame`)",
          oneName, [](C& c, S frame) { c.GetHost().RevealFrame(frame); }),
      row("refuse-focus", "refuse-focus C on|off",
          "whether the container part of frame `C` refuses to give up its focus set (stored with "
          "the part): while on, a click in a frame it embeds leaves the focus with it",
          nameAndSwitch,
          [](C& c, S frame, bool refuses) { c.GetHost().SetRefusesFocus(frame, refuses); }),
  };
}

/// "into F at X,Y as G" from word `first` on: where a copy goes and the
/// name of its frame.
std::tuple<std::string, POINTL, std::string> placeWords(const Words& w, std::size_t first) {
  // Reads six words from `first` on and does not check the count, so each caller must do so before
  // calling: 6 words for `paste` (first = 0), 7 for `insert` (first = 1).
  w.RequireKeyword(first, "into");
  std::string into = w.Name(first + 1);
  w.RequireKeyword(first + 2, "at");
  POINTL at = w.PositionAt(first + 3);
  w.RequireKeyword(first + 4, "as");
  return {into, at, w.Name(first + 5)};
}

/// "into F at X,Y as G": where a paste goes and the pasted frame's name.
std::tuple<std::string, POINTL, std::string> pasteWords(const Words& w) {
  // With exactly six words, "into C at 10,20 as F" puts the names at 1 and 5 and the position at
  // 3.
  w.RequireCount(6, 6);
  return placeWords(w, 0);
}

/// Copy, cut and paste through the session's clipboard.
std::vector<ScriptCommand> clipboardCommands() {
  return {
      row("copy", "copy F",
          "puts a copy of the part of frame `F` (through its `CloneInto`, with the frame's own "
          "record) on the clipboard, which outlives the document",
          oneName, [](C& c, S frame) { c.GetHost().Copy(frame); }),
      row("cut", "cut F",
          "`copy F`, then frame `F` goes: an embedded one as `remove-frame`, a placed one as "
          "`remove`",
          oneName, [](C& c, S frame) { c.GetHost().Cut(frame); }),
      row("paste", "paste into C at X,Y as F",
          "the part of frame `C` embeds the clipboard's copy's own frame, named `F`, with its "
          "origin at `X,Y` of `C`'s frame coordinates; a frame `N` embedded in it is named `F-N`; "
          "a part that embeds nothing refuses",
          pasteWords, [](C& c, S into, POINTL at, S as) { c.GetHost().Paste(into, at, as); }),
  };
}

/// "DOC into C at X,Y as G": the document inserted, where and as what.
std::tuple<std::string, std::string, POINTL, std::string> insertWords(const Words& w) {
  // Word 0 is the document and the place fills words 1 to 6, hence seven in all.
  w.RequireCount(7, 7);
  // The place is read before the document's path, so when both are wrong the mistake in the place
  // is the one reported.
  auto [into, at, as] = placeWords(w, 1);
  return {w.PathAt(0), into, at, as};
}

/// An existing document's root part, copied in.
std::vector<ScriptCommand> insertCommands() {
  return {
      row("insert", "insert DOC into C at X,Y as F",
          "the part of frame `C` embeds a copy of the root part of the document at `DOC` (read "
          "without opening its windows, never written), named `F`, as `paste` embeds the "
          "clipboard's: its origin at `X,Y` of `C`'s frame coordinates, a frame `N` inside named "
          "`F-N`; a document that does not open, or a part that embeds nothing, refuses in one "
          "line and nothing changes",
          insertWords,
          [](C& c, S path, S into, POINTL at, S as) {
            // The document's path is resolved through the context, like those of the document
            // commands; `into` and `as` are frame names and go on unchanged.
            c.GetHost().InsertDocument(c.Path(path), into, at, as);
          }),
  };
}

/// Focus held by the framework, activation, clicks and keys.
std::vector<ScriptCommand> eventCommands() {
  // `key` and `autokey` share one host call and differ in the KeyPress value. The two focus rows
  // use oneWord, so their focus name reaches the host unchecked, while window names have had their
  // form checked.
  return {
      row("hold-focus", "hold-focus FOCUS",
          "the framework holds focus `FOCUS` (`Selection`, `Menu` or `Key`): its owner frame "
          "loses it, and every request for a focus set with it is refused",
          oneWord, [](C& c, S focus) { c.GetHost().HoldFocus(focus); }),
      row("release-focus", "release-focus FOCUS",
          "the framework lets focus `FOCUS` go: requests for it can be granted again", oneWord,
          [](C& c, S focus) { c.GetHost().ReleaseFocus(focus); }),
      row("activate", "activate W", "activates window `W`", oneName,
          [](C& c, S window) { c.GetHost().Activate(window); }),
      row("deactivate", "deactivate W", "deactivates window `W` when it is the active one", oneName,
          [](C& c, S window) { c.GetHost().Deactivate(window); }),
      row("click", "click W X,Y", "a mouse-down at that position of window `W`", nameAndPosition,
          [](C& c, S window, POINTL at) { c.GetHost().Click(window, at); }),
      row("key", "key W", "a key-down in window `W`", oneName,
          [](C& c, S window) { c.GetHost().Key(window, KeyPress::kDown); }),
      row("autokey", "autokey W", "an auto-repeated key-down in window `W`", oneName,
          [](C& c, S window) { c.GetHost().Key(window, KeyPress::kAutoRepeat); }),
  };
}

/// The window and the point of `pointer W X,Y`; no point for `pointer W out`.
std::tuple<std::string, std::optional<POINTL>> pointerWords(const Words& w) {
  // Both forms have two words, so the count can't tell them apart; the second word does.
  w.RequireCount(2, 2);
  std::string window = w.Name(0);
  // "out" must be tested before PositionAt, which would refuse it as a position. The empty point
  // then stands for leaving the window.
  if (w.At(1) == "out")
    return {window, std::nullopt};
  return {window, w.PositionAt(1)};
}

/// The pointer moved over a window, or out of it.
std::vector<ScriptCommand> trackingCommands() {
  return {
      row("pointer", "pointer W X,Y\npointer W out",
          "the pointer moves to that position of window `W` (window coordinates, as for "
          "`click`), or out of it: the part of the innermost frame it enters hears "
          "`MouseEnter`, while it stays there `MouseWithin`, and the one it leaves `MouseLeave`",
          pointerWords,
          [](C& c, S window, std::optional<POINTL> at) { c.GetHost().Pointer(window, at); }),
  };
}

/// Pictures of a window, and a window resized or closed.
std::vector<ScriptCommand> windowCommands() {
  return {
      row("draw", "draw W OUT.png [adorned]",
          "draws window `W` into an 8-bit RGB PNG; `adorned` draws the framework's adornments "
          "over the part's pixels: a thin outline around each placed frame and a border around "
          "the active frame",
          drawWords,
          [](C& c, S window, S png, bool adorned) {
            // Adornments are drawn if either the line or the context asks for them, so leaving out
            // `adorned` does not suppress them when the context wants them in every picture.
            c.GetHost().Draw(window, c.Path(png), adorned || c.AdornsEveryPicture());
          }),
      row("resize", "resize W WxH",
          "gives window `W` a client area of `WxH`; the part hears `FrameShapeChanged` for its "
          "root frame",
          nameAndSize, [](C& c, S window, Size size) { c.GetHost().Resize(window, size); }),
      row("close-window", "close-window W",
          "closes window `W` and its frames, each through the part's `CloseDisplayFrame`", oneName,
          [](C& c, S window) { c.GetHost().CloseWindow(window); }),
  };
}

/// Taking edits back and doing them again.
std::vector<ScriptCommand> undoCommands() {
  // Neither row checks that there is something to undo or redo; both hand the call to the host.
  return {
      row("undo", "undo",
          "takes back the newest edit of the document still in effect (embed, remove-frame, "
          "frame, remove, move-frame, resize-frame, reshape-frame, view, presentation) or a "
          "part's own action "
          "(its `UndoAction`); with nothing to undo it logs so and goes on",
          noWords, [](C& c) { c.GetHost().Undo(); }),
      row("redo", "redo",
          "does again the action undone last (a part's through its `RedoAction`); with nothing to "
          "redo it logs so and goes on",
          noWords, [](C& c) { c.GetHost().Redo(); }),
  };
}

/// Tracing, seeding, the summary and expectations.
std::vector<ScriptCommand> runCommands() {
  return {
      row("trace", "trace N",
          "sets `SOM_TraceLevel`: the part's method calls are traced on standard error while `N` "
          "is above 0",
          oneCount,
          [](C& c, std::uint32_t level) {
            // A count can be as large as 4294967295, which an int may not hold. It is cut to
            // INT_MAX before the cast, so a huge level stays positive and tracing stays on instead
            // of turning negative.
            somSetTraceLevel(static_cast<int>(std::min<std::uint32_t>(level, INT_MAX)));
            // The log shows the number as the script gave it, not the one cut to INT_MAX.
            c.GetLog().Line("trace level " + std::to_string(level));
          }),
      row("srand", "srand N", "seeds `rand` before a part is made, so its colour can be reproduced",
          oneCount,
          [](C& c, std::uint32_t seed) {
            // This seeds the C library's one generator for the whole process, so any other call to
            // rand between this line and the making of a part changes the colour that results.
            std::srand(seed);
            c.GetLog().Line("srand " + std::to_string(seed));
          }),
      row("print", "print",
          "the summary: document, part kind and colour, and per frame its window, whether it is "
          "the root frame, placed (where) or embedded (in which frame, where), size, colour, "
          "view type, presentation, `fIsActive`, `fNeedsActivating` (a frame of a part of "
          "another kind shows that kind in place of the colour, and no flags; an embedded frame "
          "shows its part's kind too), and the owner of the selection focus. Each frame follows "
          "the frame it is embedded in",
          noWords, [](C& c) { c.GetHost().PrintSummary(); }),
      row("expect",
          "expect F active|inactive|needs-activating|no-activating\n"
          "expect F colour #RRGGBB\nexpect frames N\nexpect beeps N\nexpect undo N\n"
          "expect redo N\nexpect document changed|unchanged\n"
          "expect W at X,Y frame F|none\nexpect F in C|none\nexpect focus FOCUS F|none",
          "`W at X,Y frame F`: the innermost frame under that point of window `W` is `F`; `F in "
          "C`: frame `F` is embedded in frame `C`; `focus FOCUS F`: frame `F` holds focus `FOCUS` "
          "(`Selection`, `Menu` or `Key`); `undo N`: `undo` can take back `N` actions in turn, `redo N` "
          "the same for `redo`; `document changed`: saving now would change the document's "
          "file, or an undo took back what was saved. A failed expectation prints `SCRIPT:LINE: expected "
          "..., found ...` and ends the run with exit status 1; `color` may stand for `colour`",
          expectWords,
          [](C& c, const Expectation& expected) {
            // The variant's current type picks the `check` overload at compile time, so each form
            // of `expect` has its own check and no tag has to be tested here.
            std::visit([&](const auto& form) { check(c, form); }, expected);
          }),
  };
}

/// What `drag F to W X,Y [copy] [in DOC]` says.
struct DragWords {
  // The line's words gathered in one struct, so that dragWords can fill in the optional ones step
  // by step and the handler gets a single argument.
  std::string frame, window;
  POINTL at;
  KVLDragOperation operation;
  std::optional<std::string> document; ///< the window's document; none: the current one
};

std::tuple<DragWords> dragWords(const Words& w) {
  // Four words are fixed (F to W X,Y); "copy" adds one and "in DOC" two, which gives the maximum
  // of seven.
  w.RequireCount(4, 7);
  w.RequireKeyword(1, "to");
  // Starts as the plain form, a move within the current document; the optional words below change
  // only what they name.
  DragWords words{w.Name(0), w.Name(2), w.PositionAt(3), kKVLDragMove, std::nullopt};
  std::size_t next = 4;
  // The count is tested first, because reading word 4 of a four-word line would raise. After
  // "copy", `next` moves to 5, so "in" is looked for behind it; the two can't be given the other
  // way round.
  if (w.Count() > next && w.At(next) == "copy") {
    words.operation = kKVLDragCopy;
    ++next;
  }
  if (w.Count() > next) {
    // The keyword is checked before the count, so a wrong word here is named as such.
    w.RequireKeyword(next, "in");
    // Requires exactly one word after "in": "F to W 10,20 in" has five words where six are wanted
    // and fails before the path is read, and "in DOC copy" has one too many.
    w.RequireCount(next + 2, next + 2);
    words.document = w.PathAt(next + 1);
  } else {
    w.RequireCount(next, next);
  }
  return {words};
}

/// A frame dragged and dropped.
std::vector<ScriptCommand> dragCommands() {
  return {
      row("drag", "drag F to W X,Y [copy] [in DOC]",
          "drags embedded frame `F` to that position of window `W` (window coordinates) and "
          "drops it: the parts under the pointer get `DragEnter`, `DragWithin`, `DragLeave` and "
          "`Drop` as the framework's drag rule says, `F`'s part `DropCompleted`; the log says "
          "what each part answered. A container takes the frame at the drop point; with `copy` "
          "it takes a copy of `F`'s part (through its `CloneInto`), named `F-copyN`, and `F` "
          "stays; a drop a part refuses changes nothing. With `in DOC`, `W` is a window of the "
          "open document `DOC`: a drop there is always a copy, an edit of `DOC` (its `undo` takes it "
          "back); the current document stays",
          dragWords,
          [](C& c, const DragWords& w) {
            // The document is looked up when the command runs, since an earlier line of the script
            // may be the one that opens it. Null tells DragFrame that `W` belongs to the current
            // document.
            Draft* document = w.document ? &c.GetHost().DocumentAt(c.Path(*w.document)) : nullptr;
            c.GetHost().DragFrame(w.frame, w.window, w.at, w.operation, document);
          }),
  };
}

/// Embedded frames restacked among their siblings.
std::vector<ScriptCommand> restackCommands() {
  // Both rows take an embedded frame by name and leave the restacking to the host; the parser
  // can't tell an embedded frame from a placed one.
  return {
      row("front", "front F",
          "the containing part puts embedded frame `F` above every frame embedded with it "
          "(Bring to Front: the menu command `kKVLCmdBringToFront` to its `HandleEvent`); "
          "undoable, and saved with the container",
          oneName, [](C& c, S frame) { c.GetHost().BringToFront(frame); }),
      row("back", "back F",
          "the containing part puts embedded frame `F` below every frame embedded with it "
          "(Send to Back: `kKVLCmdSendToBack`); as `front` otherwise",
          oneName, [](C& c, S frame) { c.GetHost().SendToBack(frame); }),
  };
}

/// "F X,Y WxH": a frame, where its origin goes and its size.
std::tuple<std::string, POINTL, Size> nameAtAndSize(const Words& w) {
  // Position comes before size, in the order the handler's parameters take them.
  w.RequireCount(3, 3);
  return {w.Name(0), w.PositionAt(1), w.SizeAt(2)};
}

/// Frames edited as the viewer's selection does.
std::vector<ScriptCommand> selectionCommands() {
  // Position and size go to the host in one call, which is what makes this a single edit where
  // `move-frame` followed by `resize-frame` would be two.
  return {
      row("reshape-frame", "reshape-frame F X,Y WxH",
          "one edit: moves frame `F` to `X,Y` as `move-frame` counts it, then asks for it to be "
          "`WxH` there as `resize-frame` does; a placed frame gets the box cut to its window. A "
          "handle dragged in the viewer records it",
          nameAtAndSize,
          [](C& c, S frame, POINTL at, Size size) { c.GetHost().ReshapeFrame(frame, at, size); }),
  };
}

/// The table itself, in the order the help lists the commands.
std::vector<ScriptCommand> makeCommands() {
  std::vector<ScriptCommand> commands;
  // A group takes part in the language only by being listed here; a row in a function left out is
  // neither parsed nor shown in the help. The functions must share one signature for `auto` to
  // deduce the list's type. Each call returns a fresh vector that lives as long as the inner loop,
  // so its rows can be moved out.
  for (auto group : {documentCommands, documentChoiceCommands, frameCommands, embeddingCommands,
                     restackCommands, selectionCommands, clipboardCommands, insertCommands,
                     undoCommands, dragCommands, eventCommands, trackingCommands, windowCommands,
                     runCommands})
    for (ScriptCommand& command : group())
      commands.push_back(std::move(command));
  return commands;
}

} // namespace

// The table is built at the first call and not changed afterwards, so references and pointers to
// its rows stay valid while the program runs. The help and the lookup below both read this same
// vector.
const std::vector<ScriptCommand>& ScriptCommands() {
  static const std::vector<ScriptCommand> commands = makeCommands();
  return commands;
}

// The keyword must match exactly, including case. Should two rows share a keyword, the earlier one
// in the order of makeCommands is found.
const ScriptCommand* FindScriptCommand(std::string_view keyword) {
  const std::vector<ScriptCommand>& commands = ScriptCommands();
  auto found = std::find_if(commands.begin(), commands.end(), [&](const ScriptCommand& command) {
    return command.keyword == keyword;
  });
  // Null means the word is no command, so callers must test for it. Otherwise the pointer leads
  // into the static table and is not the caller's to delete.
  return found == commands.end() ? nullptr : &*found;
}
