//===- kelvora/view/Menu.h - The viewer's menu and its help ---------------===//
///
/// \file
/// The viewer's menu lists what a person can do to the document, section by
/// section (Document, Edit, Insert, View, Help), each entry with the key that
/// does the same. It opens as a panel drawn over a desktop window, in the
/// viewer's own font (view/Font.h), without changing the window's size; the
/// help is a panel alike that lists the keys and the mouse's buttons. A
/// panel only shows and finds entries: what an entry does, the viewer does.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

/// What choosing an entry (or pressing its key) does.
enum class MenuAction {
  kNew,
  kOpen,
  kSave,
  kSaveAs,
  kClose,
  kUndo,
  kRedo,
  kCut,
  kCopy,
  kPaste,
  kRemove,
  kBringToFront,
  kSendToBack,
  kInsert,
  kInsertDocument,
  kAdornments,
  kZoomIn,
  kZoomOut,
  kHelp
};

struct MenuEntry {
  std::string label;
  std::string shortcut; ///< the key that does the same, as the help names it
  MenuAction action;
  std::string kind; ///< the part kind a kInsert entry embeds; "" for the others
};

struct MenuSection {
  std::string title;
  std::vector<MenuEntry> entries;
};

/// The viewer's menu, with an Insert entry for each of `kinds` (their
/// shortcuts Ctrl+1 to Ctrl+9, kinds beyond the ninth have none).
std::vector<MenuSection> ViewerMenu(const std::vector<std::string>& kinds);

/// The Insert entry whose shortcut is Ctrl+`digit`; nullptr for none.
const MenuEntry* InsertEntryForDigit(const std::vector<MenuSection>& menu, int digit);

/// A box of text rows drawn over a window: section titles and entries of a
/// menu, or the lines of the help. Coordinates are the framework window's
/// pixels, counted from the top-left corner.
class MenuPanel {
public:
  /// The menu `menu` with its top-left corner at `at`, moved as little as
  /// needed to lie inside a `width` x `height` window (at its top-left
  /// corner when larger than the window).
  static MenuPanel Menu(const std::vector<MenuSection>& menu, SDL_Point at, int width,
                        int height);
  /// The help: every entry of `menu` with its key, the mouse's buttons, and
  /// the program's `version`, at the window's top-left corner.
  static MenuPanel Help(const std::vector<MenuSection>& menu, const std::string& version);

  /// The entry whose row holds `at`; nullptr over a title, a line of help,
  /// the margin, or outside the panel.
  const MenuEntry* EntryAt(SDL_Point at) const;

  /// Draws the panel, each window pixel `scale` x `scale` renderer pixels.
  void Draw(SDL_Renderer* renderer, int scale) const;

private:
  struct Row {
    std::string left, right;
    const MenuEntry* entry; ///< into the menu the panel was made from; nullptr for text only
    bool heading;           ///< a section's title, drawn in its own colour
  };
  MenuPanel(std::vector<Row> rows, SDL_Point at, int width, int height);

  std::vector<Row> fRows;
  SDL_Rect fBox; ///< where the panel lies, in window pixels
};
