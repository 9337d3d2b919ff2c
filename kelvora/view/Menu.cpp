//===- kelvora/view/Menu.cpp - The viewer's menu and its help -------------===//

#include "view/Menu.h"

#include "view/Font.h"

#include <algorithm>

namespace {

/// A row is a line of text with a pixel above and below it; the panel has a
/// margin round its rows and a gap between an entry and its key.
constexpr int kRowHeight = font::kGlyphHeight + 2;
// In window pixels, and it includes the one-pixel frame that Draw leaves at the panel's edge.
constexpr int kMargin = 3;
// Three characters' advance, 12 window pixels.
constexpr int kKeyGap = 3 * font::kAdvance;

/// The widest row's width, its key right-aligned after the gap.
int widthOf(const auto& rows) {
  // A row reading "  Save" and "Ctrl+S" needs 24 + 12 + 24 = 60, and the margins make it 66. A row
  // without a key doesn't pay for the gap.
  int widest = 0;
  for (const auto& row : rows)
    widest = std::max(widest, font::TextWidth(row.left) +
                                  (row.right.empty() ? 0 : kKeyGap + font::TextWidth(row.right)));
  return widest + 2 * kMargin;
}

void setColour(SDL_Renderer* renderer, Uint32 rgb) {
  // Each cast keeps the low eight bits, so 0x6060A0 splits into 0x60, 0x60 and 0xA0.
  SDL_SetRenderDrawColor(renderer, Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb), 255);
}

constexpr Uint32 kPaper = 0xF0F0E0, kInk = 0x000000, kTitleInk = 0x6060A0;

} // namespace

std::vector<MenuSection> ViewerMenu(const std::vector<std::string>& kinds) {
  std::vector<MenuSection> menu = {
      {"Document",
       {{"New...", "Ctrl+N", MenuAction::kNew, ""},
        {"Open...", "Ctrl+O", MenuAction::kOpen, ""},
        {"Save", "Ctrl+S", MenuAction::kSave, ""},
        {"Save As...", "Ctrl+Shift+S", MenuAction::kSaveAs, ""},
        {"Close", "Ctrl+W", MenuAction::kClose, ""}}},
      {"Edit",
       {{"Undo", "Ctrl+Z", MenuAction::kUndo, ""},
        {"Redo", "Ctrl+Shift+Z", MenuAction::kRedo, ""},
        {"Cut", "Ctrl+X", MenuAction::kCut, ""},
        {"Copy", "Ctrl+C", MenuAction::kCopy, ""},
        {"Paste", "Ctrl+V", MenuAction::kPaste, ""},
        {"Remove", "Delete", MenuAction::kRemove, ""},
        {"Bring to Front", "Ctrl+F", MenuAction::kBringToFront, ""},
        {"Send to Back", "Ctrl+B", MenuAction::kSendToBack, ""}}},
      {"Insert", {}},
      {"View",
       {{"Adornments", "Ctrl+D", MenuAction::kAdornments, ""},
        {"Zoom in", "Ctrl+=", MenuAction::kZoomIn, ""},
        {"Zoom out", "Ctrl+-", MenuAction::kZoomOut, ""}}},
      {"Help", {{"Keys and mouse, version", "F1", MenuAction::kHelp, ""}}},
  };
  // Index 2 is Insert by its position in the list above, so reordering the sections means changing
  // it here and below. The first kind (i = 0) gets Ctrl+1, the ninth (i = 8) Ctrl+9, the tenth an
  // empty shortcut.
  for (std::size_t i = 0; i < kinds.size(); ++i)
    menu[2].entries.push_back(
        {kinds[i], i < 9 ? "Ctrl+" + std::to_string(i + 1) : "", MenuAction::kInsert, kinds[i]});
  menu[2].entries.push_back({"Document...", "Ctrl+I", MenuAction::kInsertDocument, ""});
  return menu;
}

// Matches the shortcut's text, so a digit that ViewerMenu gave no kind, such as 0, finds nothing.
// The result points into `menu` and lasts only while its entries stay in place.
const MenuEntry* InsertEntryForDigit(const std::vector<MenuSection>& menu, int digit) {
  for (const MenuSection& section : menu)
    for (const MenuEntry& entry : section.entries)
      if (entry.action == MenuAction::kInsert && entry.shortcut == "Ctrl+" + std::to_string(digit))
        return &entry;
  return nullptr;
}

// The rows keep pointers to the entries of `menu`, so it must outlive the panel, and its entry
// vectors must not grow or be reassigned meanwhile.
MenuPanel MenuPanel::Menu(const std::vector<MenuSection>& menu, SDL_Point at, int width,
                          int height) {
  std::vector<Row> rows;
  for (const MenuSection& section : menu) {
    rows.push_back({section.title, "", nullptr, true});
    for (const MenuEntry& entry : section.entries)
      rows.push_back({"  " + entry.label, entry.shortcut, &entry, false});
  }
  return MenuPanel(std::move(rows), at, width, height);
}

// The texts are copied and every row's entry is null, so this panel doesn't depend on `menu`
// afterwards and EntryAt finds nothing in it.
MenuPanel MenuPanel::Help(const std::vector<MenuSection>& menu, const std::string& version) {
  std::vector<Row> rows = {{"Keys and mouse", "", nullptr, true},
                           {"  Click", "the frame under it", nullptr, false},
                           {"  Ctrl+click", "selects the frame", nullptr, false},
                           {"  Drag the selection", "moves it", nullptr, false},
                           {"  Drag a handle", "resizes it", nullptr, false},
                           {"  Right button, F10", "the menu", nullptr, false},
                           {"  Escape", "closes the menu, clears the selection", nullptr, false}};
  // Entries without a shortcut, such as kinds beyond the ninth, are left out.
  for (const MenuSection& section : menu)
    for (const MenuEntry& entry : section.entries)
      if (!entry.shortcut.empty())
        rows.push_back({"  " + section.title + ": " + entry.label, entry.shortcut, nullptr, false});
  rows.push_back({"kelvora " + version, "", nullptr, true});
  // With a window size of 0 x 0 the constructor's clamp puts the box at 0, 0.
  return MenuPanel(std::move(rows), {0, 0}, 0, 0);
}

MenuPanel::MenuPanel(std::vector<Row> rows, SDL_Point at, int width, int height)
    : fRows(std::move(rows)) {
  // Measures fRows, since `rows` has been moved from by now.
  fBox.w = widthOf(fRows);
  fBox.h = int(fRows.size()) * kRowHeight + 2 * kMargin;
  // The outer max has the last word: a 66 wide panel asked for at 300 in a 320 wide window moves
  // to 254, while one wider than the window gets a negative limit and goes to 0.
  fBox.x = std::max(0, std::min(at.x, width - fBox.w));
  fBox.y = std::max(0, std::min(at.y, height - fBox.h));
}

const MenuEntry* MenuPanel::EntryAt(SDL_Point at) const {
  const int x = at.x - fBox.x - kMargin, y = at.y - fBox.y - kMargin;
  // Negative y must be turned away before the division, which rounds toward zero: -1 / 7 is 0 and
  // would pick the first row.
  if (x < 0 || x >= fBox.w - 2 * kMargin || y < 0)
    return nullptr;
  // The bottom margin starts at y = rows * kRowHeight, which gives an index equal to the row count
  // and so no entry.
  const std::size_t row = std::size_t(y / kRowHeight);
  return row < fRows.size() ? fRows[row].entry : nullptr;
}

void MenuPanel::Draw(SDL_Renderer* renderer, int scale) const {
  auto scaled = [scale](int value) { return value * scale; };
  setColour(renderer, kInk);
  // The whole box is filled with ink, then all but a border one window pixel wide is covered with
  // paper, which leaves the frame.
  SDL_Rect frame{scaled(fBox.x), scaled(fBox.y), scaled(fBox.w), scaled(fBox.h)};
  SDL_RenderFillRect(renderer, &frame);
  setColour(renderer, kPaper);
  SDL_Rect paper{frame.x + scale, frame.y + scale, frame.w - 2 * scale, frame.h - 2 * scale};
  SDL_RenderFillRect(renderer, &paper);
  // The extra 1 is the blank pixel above the text in each row; EntryAt leaves it out, so that
  // pixel counts as part of the row.
  int y = fBox.y + kMargin + 1;
  for (const Row& row : fRows) {
    setColour(renderer, row.heading ? kTitleInk : kInk);
    font::DrawText(renderer, row.left, scaled(fBox.x + kMargin), scaled(y), scale);
    // The key's trailing glyph space lies inside the right margin's edge, as TextWidth includes
    // it. An empty key has width 0 and draws nothing.
    const int keyX = fBox.x + fBox.w - kMargin - font::TextWidth(row.right);
    font::DrawText(renderer, row.right, scaled(keyX), scaled(y), scale);
    y += kRowHeight;
  }
}
