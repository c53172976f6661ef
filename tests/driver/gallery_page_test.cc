/*
 * Tests the gallery page. HtmlEscaped turns markup characters into entities, and turns control
 * bytes and bytes that are not UTF-8 into U+FFFD. GalleryPage escapes every name and error, embeds
 * thumbnails as base64 PNG data, marks tiles without one as failed and keeps tile order.
 */
#include "driver/gallery_page.h"

#include <gtest/gtest.h>

namespace vestrak {
namespace {

// Counts overlapping occurrences too, since each search restarts one byte after the last hit.
size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(GalleryPageTest, EscapesEveryTextAsHtml) {
  const struct {
    std::string text;
    std::string expected;
  } kCases[] = {
      {"kit_home.fsh", "kit_home.fsh"},
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a&b\"c", "a&amp;b&quot;c"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},              // UTF-8 stays
      {"\xE9t\xE9", "\xEF\xBF\xBDt\xEF\xBF\xBD"},  // code page bytes
      {std::string("a\0b\x1B", 4),
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},  // control bytes
  };
  for (const auto& c : kCases) EXPECT_EQ(HtmlEscaped(c.text), c.expected) << c.text;
}

// A tile with a thumbnail, so it is shown; its 96 by 48 size and PNG bytes appear in the checks
// below.
GalleryTile ShownTile(std::string entry, std::string image) {
  GalleryTile tile;
  tile.archive = "zdata_01.big";
  tile.entry = std::move(entry);
  tile.image = std::move(image);
  tile.format = "DXT1";
  tile.width = 256;
  tile.height = 128;
  tile.thumbnail_png = {'P', 'N', 'G'};
  tile.thumbnail_width = 96;
  tile.thumbnail_height = 48;
  return tile;
}

TEST(GalleryPageTest, ShowsEveryTileInOrderWithNamesAsText) {
  GalleryTile failed = ShownTile("<script>bad()</script>.fsh", "<b>x");
  // No thumbnail and an error make this the one failed tile.
  failed.thumbnail_png.clear();
  failed.error = "block 2 <ends> past the file";
  const std::vector<GalleryTile> tiles = {ShownTile("kit_home.fsh", "tex0"), failed,
                                          ShownTile("ball.fsh", "ball")};
  const std::string page = GalleryPage("fs<1>", tiles);

  EXPECT_EQ(Count(page, "<figure class=\"tile\""), 2u);
  EXPECT_EQ(Count(page, "<figure class=\"tile failed\""), 1u);
  EXPECT_EQ(Count(page, "<img "), 2u);
  // UE5H is the base64 of the three thumbnail bytes PNG.
  EXPECT_EQ(Count(page, "src=\"data:image/png;base64,UE5H\""), 2u);
  EXPECT_EQ(Count(page, "width=\"96\" height=\"48\""), 2u);
  EXPECT_EQ(Count(page, "<script>"), 1u) << "only the page's own script";
  // The markup in the failed tile's names appears only escaped.
  EXPECT_EQ(Count(page, "<b>"), 0u);
  EXPECT_NE(page.find("&lt;script&gt;bad()&lt;/script&gt;.fsh"), std::string::npos);
  EXPECT_NE(page.find("cannot show: block 2 &lt;ends&gt; past the file"), std::string::npos);
  EXPECT_NE(page.find("<title>Textures of fs&lt;1&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("3 images, 1 cannot be shown"), std::string::npos);
  // The search attribute joins the archive, entry, image, format and size.
  EXPECT_NE(page.find("data-search=\"zdata_01.big kit_home.fsh tex0 DXT1 256x128\""),
            std::string::npos);
  EXPECT_NE(page.find("256\xC3\x97"
                      "128 DXT1</div>"),
            std::string::npos);
  // The tiles keep their order.
  const size_t first = page.find("kit_home.fsh"), second = page.find("bad()"),
               third = page.find("ball.fsh");
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(third, std::string::npos);
}

TEST(GalleryPageTest, EmptyGallerySaysSo) {
  const std::string page = GalleryPage("x.big", {});
  // An empty list gives a notice and zero counts but no tiles.
  EXPECT_NE(page.find("No FSH texture was found."), std::string::npos);
  EXPECT_NE(page.find("0 of 0 shown"), std::string::npos);
  EXPECT_EQ(Count(page, "<figure"), 0u);
}

}  // namespace
}  // namespace vestrak
