//===- tests/pm/PngTest.cpp - Writing and reading PNG files ---------------===//
#include "Files.h"
#include "PmTestUtil.h"
#include "ScratchDirectory.h"

#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes pictures with KvWritePNG into a scratch directory and checks them both with KvReadPNG and
// with libpng called directly, so that an error made alike by writer and reader would still show.
// A surface has y = 0 at the bottom while a PNG begins with its top row, so file row r holds
// surface row height - 1 - r. Where a write is meant to fail, the test also lists the directory,
// to see that no target and no temporary file was left behind.
class PngTest : public ::testing::Test {
protected:
  std::vector<std::string> Entries() const { return DirectoryEntries(dir); }

  ScratchDirectory scratch;
  // Must stay below scratch: members are initialised in the order of declaration, and this
  // reference is bound by calling Path() on it.
  const fs::path& dir = scratch.Path();
};

/// Reads a PNG with libpng directly: RGB rows in file order (top first).
std::vector<std::vector<std::uint32_t>> RawRows(const std::string& path, png_uint_32* format) {
  png_image image;
  // libpng's simplified API wants the structure zeroed and the version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // Reads the header only and fills in width, height and format. EXPECT is used because gtest's
  // ASSERT macros need a function that returns void.
  EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  *format = image.format;
  // Asks for the rows as three bytes a pixel. The file's own format has to be copied out first,
  // since this overwrites it.
  image.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE works from image.format, so the buffer can be sized only after the format is
  // set.
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) << image.message;
  std::vector<std::vector<std::uint32_t>> rows(image.height);
  for (png_uint_32 r = 0; r < image.height; ++r)
    for (png_uint_32 x = 0; x < image.width; ++x) {
      // Rows are packed without padding: in a picture 7 wide, row 4 begins at byte (4 * 7 + 0) * 3
      // = 84.
      const png_byte* p = buf.data() + (r * image.width + x) * 3;
      rows[r].push_back((std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
    }
  return rows;
}

TEST_F(PngTest, PixelsReadBackExactlyAndTheTopRowIsWrittenFirst) {
  PixelSurface s(7, 5);
  // Red grows by 0x23 a column and green by 0x31 a row, reaching 0xD2 and 0xC4 at most. No channel
  // carries into the next and no two pixels are alike, so a flipped or swapped axis cannot pass.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      s.SetPixel(x, y, std::uint32_t(x * 0x230000 + y * 0x003100 + 0x11));
  s.SetPixel(0, 0, 0xFF0000); // bottom-left
  s.SetPixel(6, 4, 0x0000FF); // top-right
  const std::string path = (dir / "out.png").string();
  KvWritePNG(s, path);
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.png"}); // no temporary left

  png_uint_32 format = 0;
  auto rows = RawRows(path, &format);
  EXPECT_EQ(format, png_uint_32(PNG_FORMAT_RGB)); // 8-bit RGB, no alpha
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[4][0], 0xFF0000u); // (0,0) is the first pixel of the last PNG row
  EXPECT_EQ(rows[0][6], 0x0000FFu); // the top row comes first
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(rows[4 - y][x], s.Pixel(x, y));

  // KvReadPNG has to undo the row flip that RawRows has just shown in the file.
  PixelSurface back = KvReadPNG(path);
  EXPECT_EQ(back.Width(), 7);
  EXPECT_EQ(back.Height(), 5);
  EXPECT_TRUE(back == s);
}

TEST_F(PngTest, DrawnPictureRoundTrips) {
  PixelSurface s(40, 30);
  HPS hps = KvCreatePS(s);
  POINTL a{5, 5}, b{30, 20};
  GpiSetColor(hps, 0x3366CC);
  // The box is drawn from the current position, so this move sets its first corner.
  GpiMove(hps, &a);
  GpiBox(hps, DRO_FILL, &b, 0, 0);
  GpiSetColor(hps, CLR_BLACK);
  GpiSetLineType(hps, LINETYPE_DASHDOUBLEDOT);
  GpiLine(hps, &b);
  KvDestroyPS(hps);
  const std::string path = (dir / "pic.png").string();
  KvWritePNG(s, path);
  EXPECT_TRUE(KvReadPNG(path) == s);
  // Overwriting an existing file works and replaces it.
  PixelSurface white(3, 3);
  // The second picture is smaller than the first, so old size or old pixels showing through would
  // break the comparison.
  KvWritePNG(white, path);
  EXPECT_TRUE(KvReadPNG(path) == white);
  EXPECT_EQ(Entries(), std::vector<std::string>{"pic.png"});
}

/// The size of `surface` as a PNG written by libpng with every setting at
/// its default.
std::size_t SizeWithLibpngDefaults(const PixelSurface& surface) {
  std::vector<png_byte> rgb;
  // Runs y downwards to put the top row first, the order libpng expects.
  for (int y = surface.Height() - 1; y >= 0; --y)
    for (int x = 0; x < surface.Width(); ++x) {
      const std::uint32_t p = surface.Pixel(x, y);
      // The casts keep the low eight bits of each shift: 0x3366CC gives 0x33, 0x66, 0xCC.
      rgb.insert(rgb.end(), {png_byte(p >> 16), png_byte(p >> 8), png_byte(p)});
    }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(surface.Width());
  image.height = png_uint_32(surface.Height());
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // No buffer is given, so libpng compresses the picture merely to count the bytes into size. This
  // is a macro that takes the addresses itself, hence image and size without an ampersand.
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr))
      << image.message;
  png_image_free(&image);
  return std::size_t(size);
}

TEST_F(PngTest, PicturesOfFramesAreNoLargerThanWithLibpngDefaults) {
  // What parts draw: windows of flat colours crossed by dashed diagonals,
  // with frames of other colours placed over them.
  struct Case {
    const char* name;
    int width, height;
    // Right and top are exclusive, as the w - 1 and h - 1 below show.
    std::vector<RECTL> frames;
  };
  const Case cases[] = {
      {"one small window", 320, 240, {}},
      {"a small window with frames", 320, 240, {{20, 20, 100, 80}, {150, 90, 300, 230}}},
      {"a large window with frames", 1280, 720, {{100, 100, 500, 400}, {300, 250, 1000, 700}}},
  };
  // Carried on through the boxes of all cases, so each run of the test draws the same sequence of
  // colours.
  std::uint32_t colour = 0x3A7FC2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelSurface surface(c.width, c.height);
    HPS hps = KvCreatePS(surface);
    std::vector<RECTL> boxes = c.frames;
    // The window itself goes in front of its frames, so it is painted first and they cover it.
    boxes.insert(boxes.begin(), RECTL{0, 0, c.width, c.height});
    for (const RECTL& box : boxes) {
      // The product wraps modulo 2^32, which is well defined for unsigned values; the mask then
      // leaves a 24-bit colour.
      colour = (colour * 2654435761u + 0x123457) & 0xFFFFFF;
      // Moves the origin to the box's lower left corner, so everything below is drawn in the box's
      // own coordinates.
      const MATRIXLF at = pmtest::Matrix(1, 1, box.xLeft, box.yBottom);
      const LONG w = box.xRight - box.xLeft, h = box.yTop - box.yBottom;
      // GpiBox includes its corner: the frame {20, 20, 100, 80} has w = 80 and h = 60, and its
      // corner is (79, 59).
      POINTL corner{w - 1, h - 1};
      GpiSetModelTransformMatrix(hps, 9, &at, TRANSFORM_REPLACE);
      // Puts the current position back to (0, 0), where the filled box must start, and drops the
      // dashed line type of the previous box. The transform set just above survives this reset.
      GpiResetPS(hps, GRES_ATTRS);
      GpiSetColor(hps, LONG(colour));
      GpiBox(hps, DRO_FILL, &corner, 0, 0);
      GpiSetColor(hps, CLR_BLACK);
      GpiSetLineType(hps, LINETYPE_DASHDOUBLEDOT);
      for (LONG y = 0; y < h; y += 32) {
        POINTL from{0, y}, to{w, y + w};
        GpiMove(hps, &from);
        GpiLine(hps, &to);
      }
      // Starts at 32 because the diagonal from (0, 0) was already drawn by the loop over y.
      for (LONG x = 32; x < w; x += 32) {
        POINTL from{x, 0}, to{x + h, h};
        GpiMove(hps, &from);
        GpiLine(hps, &to);
      }
    }
    KvDestroyPS(hps);
    const fs::path path = dir / "frames.png";
    KvWritePNG(surface, path.string());
    // Checked along with the size, so that a file cannot be small by having lost pixels.
    EXPECT_TRUE(KvReadPNG(path.string()) == surface);
    EXPECT_LE(fs::file_size(path), SizeWithLibpngDefaults(surface));
  }
}

TEST_F(PngTest, ReadsRgbaFilesKeepingTheColourAndDroppingAlpha) {
  const png_uint_32 w = 2, h = 2;
  const png_byte rgba[] = {255, 0, 0,   255, 0,  255, 0,  128,  // top row
                           0,   0, 255, 0,   10, 20,  30, 255}; // bottom row
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  const std::string path = (dir / "rgba.png").string();
  // An ASSERT, since nothing below makes sense without the file. The first row of rgba becomes the
  // top one, which is y = 1 in the surface.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr));
  PixelSurface s = KvReadPNG(path);
  ASSERT_EQ(s.Width(), 2);
  ASSERT_EQ(s.Height(), 2);
  EXPECT_EQ(s.Pixel(0, 1), 0xFF0000u);
  EXPECT_EQ(s.Pixel(0, 0), 0x0000FFu);
  // 10, 20, 30 in the array are 0x0A, 0x14, 0x1E.
  EXPECT_EQ(s.Pixel(1, 0), 0x0A141Eu);
}

TEST_F(PngTest, WriteIntoMissingDirectoryFailsAndLeavesNothing) {
  const std::string path = (dir / "no_such_dir" / "out.png").string();
  try {
    KvWritePNG(PixelSurface(4, 4), path);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(path), std::string::npos) << what;
    EXPECT_NE(what.find("No such file or directory"), std::string::npos) << what;
  }
  EXPECT_FALSE(fs::exists(path));
  // Also shows that the writer did not create the missing directory.
  EXPECT_TRUE(Entries().empty());
}

TEST_F(PngTest, FailedRenameRemovesTheTemporaryFile) {
  // The final name is a non-empty directory: the file is written, the rename fails.
  const fs::path target = dir / "taken.png";
  fs::create_directories(target / "inside");
  EXPECT_THROW(KvWritePNG(PixelSurface(4, 4), target.string()), std::runtime_error);
  // The listing covers the top level only, so "inside" does not appear; a leftover temporary file
  // would.
  EXPECT_EQ(Entries(), std::vector<std::string>{"taken.png"});
  EXPECT_TRUE(fs::is_directory(target));
}

TEST_F(PngTest, EmptySurfaceIsRefused) {
  const std::string path = (dir / "empty.png").string();
  EXPECT_THROW(KvWritePNG(PixelSurface(), path), std::runtime_error);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(PngTest, MissingForeignAndCutFilesRaiseErrorsNamingThePath) {
  // Returns the error's text. The fallback contains none of the texts searched for below, so a
  // read that wrongly succeeds fails those checks and is named in their output.
  auto message = [](const std::string& path) -> std::string {
    try {
      KvReadPNG(path);
    } catch (const std::runtime_error& e) { return e.what(); }
    return "no exception";
  };
  const std::string missing = (dir / "missing.png").string();
  std::string m = message(missing);
  EXPECT_NE(m.find(missing), std::string::npos) << m;
  EXPECT_NE(m.find("No such file"), std::string::npos) << m;

  const std::string text = (dir / "text.png").string();
  // The unnamed stream is flushed and closed at the end of this statement, before the file is
  // read.
  std::ofstream(text) << "this is not a png file at all";
  m = message(text);
  EXPECT_NE(m.find(text), std::string::npos) << m;
  EXPECT_NE(m.find("not a PNG"), std::string::npos) << m;

  // A real PNG cut short.
  const std::string good = (dir / "good.png").string();
  // The largest value, 63 * 977 + 63 * 131071 = 8319024, fits in 24 bits. With so many different
  // colours, half of the file still starts as a PNG but lacks part of the picture.
  PixelSurface big(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      big.SetPixel(x, y, std::uint32_t(x * 977 + y * 131071));
  KvWritePNG(big, good);
  const auto size = fs::file_size(good);
  const std::string cut = (dir / "cut.png").string();
  fs::copy_file(good, cut);
  fs::resize_file(cut, size / 2);
  m = message(cut);
  EXPECT_NE(m.find(cut + ": cannot read the picture: "), std::string::npos) << m;
}

// A picture replaces only a new file or a PNG: a document, a script or any
// other file named by mistake (the document being shown, say) is kept.
TEST_F(PngTest, WritesOnlyANewFileOrOverAPngAndFollowsLinks) {
  PixelSurface first(2, 2, 0x112233), second(3, 1, 0x445566);
  const fs::path picture = dir / "picture.png";
  KvWritePNG(first, picture.string());
  KvWritePNG(second, picture.string());
  EXPECT_TRUE(KvReadPNG(picture.string()) == second) << "an existing PNG is replaced";

  // The content decides, not the name: notes.png is refused as well.
  for (const char* name : {"doc.kvd", "notes.png", "empty.png"}) {
    SCOPED_TRACE(name);
    const std::string bytes = std::string(name) == "empty.png" ? "" : "SQLite format 3";
    WriteFile(dir / name, bytes);
    try {
      KvWritePNG(first, (dir / name).string());
      // ADD_FAILURE lets the loop go on to the remaining names, where FAIL would leave the test.
      ADD_FAILURE() << "overwrote a file that is not a PNG";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), (dir / name).string() +
                                           ": cannot write the picture: refusing to overwrite, "
                                           "not a PNG file");
    }
    EXPECT_EQ(ReadFile(dir / name), bytes);
  }

  // A relative target is resolved from the link's own directory, so this names dir/picture.png.
  fs::create_symlink("picture.png", dir / "link.png");
  KvWritePNG(first, (dir / "link.png").string());
  // Renaming a temporary file onto the link's own name would have replaced the link by a regular
  // file.
  EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
  EXPECT_TRUE(KvReadPNG(picture.string()) == first) << "the link's target is written";
  // The five are picture.png, doc.kvd, notes.png, empty.png and link.png.
  EXPECT_EQ(Entries().size(), 5u) << "no temporary file is left";
}

} // namespace
