// End-to-end tests of the objects that pages hold, under Xvfb with the shell
// harness and pages from a local test server: images decoded from real PNG,
// ICO and JPEG bytes and files and read back, bad data refused, rids refused
// after resources|close; image work and huge menus beside a page that calls
// app|version every 20 ms, which shows what the window waited; a menu that
// the page builds, installed as the application menu and driven from the X
// side (a click with XTest, its accelerator, a context menu), its handlers
// reaching the page, and the previous menu returned and installed again; a
// menu of one window.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/app_fixture.h"
#include "e2e/app_page_server.h"
#include "e2e/app_process.h"
#include "e2e/app_x11.h"
#include "support/sanitizer_build.h"

namespace lumivex::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kPageTimeout = 20s;

// How long the window may be held beside work that a page started. Sanitizer
// builds make the engine's and our own work on the window's thread many times
// slower (receiving large arguments alone takes about a second there), so
// they check the outcomes and print the waits without bounding them.
constexpr int kHeldBoundMs = 250;
constexpr bool kBoundHeld = !kSanitizerBuild;

// A 2x2 picture written by ImageMagick as PNG and as ICO: red, green, blue
// and half-transparent white; the start of a PNG that declares 20000x1
// pixels. The picture's pixels as RGBA bytes follow.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x19, 0x49, 0x44, 0x41, 0x54, 0x08,
    0xd7, 0x05, 0xc1, 0x01, 0x0d, 0x00, 0x00, 0x08, 0xc0, 0x20, 0xdc, 0x2c, 0x6e, 0xf2,
    0x0b, 0x22, 0x69, 0x47, 0xe2, 0x1e, 0x3f, 0x80, 0x06, 0x81, 0xca, 0x6f, 0xcb, 0x7d,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
constexpr unsigned char kIco[] = {
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02, 0x02, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x40,
    0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xff, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x80, 0x00, 0x00, 0xff, 0xff, 0x00,
    0xff, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr unsigned char kHugePngHeader[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x4e, 0x20, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x3b,
    0xb4, 0x9e, 0x8e, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60,
    0xa0, 0x0c, 0x00, 0x00, 0x00, 0x40, 0x00, 0x01, 0xb7, 0x34, 0x7c, 0xef};
// A 2x2 red JPEG.
constexpr unsigned char kJpeg[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xc0,
    0x00, 0x11, 0x08, 0x00, 0x02, 0x00, 0x02, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xff, 0xc4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4, 0x00,
    0x15, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x09, 0x0a, 0xff, 0xc4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01,
    0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x17, 0xc5, 0x3a, 0xfe, 0x1f, 0xff, 0xd9};
constexpr const char* kPixels = "[255,0,0,255,0,255,0,255,0,0,255,255,255,255,255,128]";

std::string js_bytes(const unsigned char* bytes, std::size_t size) {
  std::string text = "[";
  for (std::size_t i = 0; i < size; ++i) text += (i ? "," : "") + std::to_string(bytes[i]);
  return text + "]";
}

template <std::size_t N>
std::string js_bytes(const unsigned char (&bytes)[N]) {
  return js_bytes(bytes, N);
}

constexpr const char* kPageHelpers = R"JS(
<script>
function report(key, value) {
  return fetch("/report", {method: "POST", body: key + "=" + value});
}
function invoke(identifier, args) {
  return window.__LUMIVEX_INTERNALS__.invoke(identifier, args);
}
function outcome(promise) {
  return promise.then(function (value) { return "ok:" + JSON.stringify(value); },
                      function (error) { return "err:" + error; });
}
function menu(command, args) { return invoke("plugin:menu|" + command, args); }
</script>
)JS";

std::string page(const std::string& body) {
  return std::string("<!doctype html><html><head>") + kPageHelpers + "</head><body>" + body +
         "</body></html>";
}

class PageObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(env_.display().started()) << "Xvfb did not start";
    ASSERT_NE(server_.port(), 0);
  }

  std::unique_ptr<GuiProcess> start(const std::string& front_end) {
    return std::make_unique<GuiProcess>(LUMIVEX_HARNESS_BINARY,
                                        std::vector<std::string>{"--front-end", front_end},
                                        env_.variables(), env_.home().path());
  }

  std::string report(const std::string& key) {
    return server_.wait_for_report(key, kPageTimeout).value_or("<no report>");
  }

  X11Window main_window() {
    auto windows = x11_.wait_for_windows("Lumivex", 1, kPageTimeout);
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? X11Window{} : windows[0];
  }

  void close_and_expect_status_zero(GuiProcess& app) {
    x11_.request_close(main_window());
    expect_exit_zero(app);
  }

  void expect_exit_zero(GuiProcess& app) {
    auto status = app.wait_for_exit(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app.stderr_text();
  }

  // Opens the first submenu of the menu bar (its title sits first, at the
  // window's top left) and clicks the upper of its two items.
  void click_first_item_of_first_menu(const X11Window& window) {
    x11_.click(window.x + 20, window.y + 12);
    auto menu = x11_.wait_for_menu(kPageTimeout);
    ASSERT_TRUE(menu) << "the menu did not open";
    x11_.click(menu->x + menu->width / 2, menu->y + menu->height / 4);
  }

  AppEnvironment env_;
  PageServer server_;
  X11Client x11_{env_.display().name()};
};

TEST_F(PageObjectsTest, ImagesFromRealPngAndIcoRoundTripAndBadDataIsRefused) {
  std::string png_path = env_.home() / "pixels.png";
  ASSERT_TRUE(write_file(png_path, std::string(reinterpret_cast<const char*>(kPng), sizeof kPng)));
  std::string script = "<script>var PNG = " + js_bytes(kPng) + ", ICO = " + js_bytes(kIco) +
                       ", HUGE = " + js_bytes(kHugePngHeader) + ", JPEG = " + js_bytes(kJpeg) +
                       ", PNG_PATH = \"" + png_path + "\", PIXELS = " + kPixels + ";</script>" +
                       R"JS(<script>
function image(command, args) { return invoke("plugin:image|" + command, args); }
function readBack(key, made) {
  return made.then(function (rid) {
    return Promise.all([image("size", {rid: rid}), image("rgba", {rid: rid})]).then(
        function (both) { return report(key, JSON.stringify(both)); });
  }, function (error) { return report(key, "err:" + error); });
}
(async function () {
  await readBack("png", image("from_bytes", {bytes: PNG}));
  await readBack("ico", image("from_bytes", {bytes: ICO}));
  await readBack("file", image("from_path", {path: PNG_PATH}));
  await readBack("jpeg", image("from_bytes", {bytes: JPEG}));
  await readBack("pixels", image("new", {rgba: PIXELS, width: 2, height: 2}));
  await report("garbage", await outcome(image("from_bytes", {bytes: [1, 2, 3, 4, 5, 6, 7, 8]})));
  // A byte of the pixel data changed: its chunk's checksum no longer holds.
  var corrupt = PNG.slice();
  corrupt[45] ^= 0xff;
  await report("corrupt", await outcome(image("from_bytes", {bytes: corrupt})));
  // The pixel data cut off: the loader itself would take it.
  await report("cut", await outcome(image("from_bytes", {bytes: PNG.slice(0, 60)})));
  await report("huge", await outcome(image("from_bytes", {bytes: HUGE})));
  await report("missing", await outcome(image("from_path", {path: "/nonexistent/x.png"})));
  await report("short", await outcome(image("new", {rgba: [1, 2, 3], width: 1, height: 1})));
  var rid = await image("from_bytes", {bytes: PNG});
  await report("close", await outcome(invoke("plugin:resources|close", {rid: rid})));
  await report("after-close", await outcome(image("size", {rid: rid})));
  await report("close-again", await outcome(invoke("plugin:resources|close", {rid: rid})));
})();
</script>)JS";
  server_.add_page("/images.html", page(script));
  auto app = start(server_.url("/images.html"));
  std::string decoded = std::string("[{\"height\":2,\"width\":2},") + kPixels + "]";
  EXPECT_EQ(report("png"), decoded);
  EXPECT_EQ(report("ico"), decoded);
  EXPECT_EQ(report("file"), decoded);
  EXPECT_EQ(report("pixels"), decoded);
  // Red within the rounding of the format, opaque.
  auto jpeg = nlohmann::json::parse(report("jpeg"), nullptr, false);
  ASSERT_TRUE(jpeg.is_array() && jpeg.size() == 2u) << report("jpeg");
  EXPECT_EQ(jpeg[0], (nlohmann::json{{"height", 2}, {"width", 2}}));
  ASSERT_EQ(jpeg[1].size(), 16u);
  for (std::size_t i = 0; i < 16; i += 4) {
    EXPECT_GT(jpeg[1][i].get<int>(), 240);
    EXPECT_LT(jpeg[1][i + 1].get<int>(), 16);
    EXPECT_LT(jpeg[1][i + 2].get<int>(), 16);
    EXPECT_EQ(jpeg[1][i + 3].get<int>(), 255);
  }
  EXPECT_EQ(report("garbage"), "err:the image data is not PNG, JPEG or ICO");
  EXPECT_EQ(report("corrupt").rfind("err:the image data cannot be decoded: ", 0), 0u)
      << report("corrupt");
  EXPECT_EQ(report("cut"), "err:the image data is cut short");
  EXPECT_EQ(report("huge"), "err:image size 20000x1 is larger than 16384 pixels on a side");
  EXPECT_EQ(report("missing"),
            "err:cannot read image file `/nonexistent/x.png`: No such file or directory (os "
            "error 2)");
  EXPECT_EQ(report("short"),
            "err:invalid args `rgba` for command `new`: expected 4 bytes for 1x1 pixels, got 3");
  EXPECT_EQ(report("close"), "ok:null");
  std::string gone = "err:resource id ";
  EXPECT_EQ(report("after-close").rfind(gone, 0), 0u) << report("after-close");
  EXPECT_NE(report("after-close").find("is not known (never made or already closed)"),
            std::string::npos);
  EXPECT_EQ(report("close-again"), report("after-close"));
  close_and_expect_status_zero(*app);
}

// A PNG of `width` x `height` pixels, written by gdk-pixbuf: noisy pixels
// (slow to decode, written quickly) or one colour (a small file).
std::string png_of(int width, int height, bool noisy) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  if (pixbuf == nullptr) return {};
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  if (noisy) {
    guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width * 4; ++x) {
        state = state * 1664525u + 1013904223u;
        pixels[static_cast<std::size_t>(y) * stride + x] = static_cast<guint8>(state >> 24);
      }
    }
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, "compression",
                                             "1", nullptr);
  g_object_unref(pixbuf);
  if (!saved) return {};
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

// Calls plugin:app|version every 20 ms beside the calls under test and
// keeps when each was made and how long its answer took: what the window
// waited shows in them. The page's own thread may stall as well (reading a
// large answer): its 20 ms timer then fires late, and calls whose wait spans
// such a stall are left out, as the wait was the page's, not the window's.
constexpr const char* kTicker = R"JS(<script>
var ticks = [];
var lastTook = 0;  // ms, the last timed() call
setInterval(function () {
  var tick = {at: performance.now(), took: null};
  ticks.push(tick);
  invoke("plugin:app|version").then(function () { tick.took = performance.now() - tick.at; });
}, 20);
function pause(ms) { return new Promise(function (done) { setTimeout(done, ms); }); }
// The spans in which the page's timer fired more than 100 ms late.
function pageStalls() {
  var stalls = [];
  for (var i = 1; i < ticks.length; ++i) {
    if (ticks[i].at - ticks[i - 1].at > 120) stalls.push([ticks[i - 1].at, ticks[i].at]);
  }
  return stalls;
}
// Of the calls made from `from` to `to`, once all are answered: how many
// waited for the window alone, the slowest of those, and how many spanned a
// stall of the page.
async function waited(from, to) {
  var made = ticks.filter(function (tick) { return tick.at >= from && tick.at < to; });
  for (var i = 0; i < 200 && made.some(function (tick) { return tick.took === null; }); ++i) {
    await pause(50);
  }
  var stalls = pageStalls();
  var spent = {calls: 0, slowest: 0, pageStalled: 0};
  made.forEach(function (tick) {
    var end = tick.took === null ? Infinity : tick.at + tick.took;
    var stalled = stalls.some(function (stall) { return stall[0] < end && stall[1] > tick.at; });
    if (stalled && tick.took !== null) {
      spent.pageStalled += 1;
      return;
    }
    spent.calls += 1;
    spent.slowest = Math.max(spent.slowest, tick.took === null ? 1e9 : Math.round(tick.took));
  });
  return spent;
}
// Runs `call`, reports its outcome under `key` and what the window waited
// meanwhile under key + "-waited" ({calls, slowest, pageStalled, took}).
// Calls made in the first `skip` ms are left out (see the from_bytes test).
async function timed(key, call, skip) {
  var from = performance.now();
  var result = await outcome(call());
  var to = performance.now();
  var spent = await waited(from + (skip || 0), to);
  spent.took = Math.round(to - from);
  lastTook = spent.took;
  await report(key + "-waited", JSON.stringify(spent));
  await report(key, result);
  return result;
}
</script>)JS";

// What the window waited beside a call, as the ticker reported it.
struct Waited {
  int calls = 0;     // version calls made meanwhile that waited for the window alone
  int slowest = -1;  // ms, the slowest answer to one of them
  int took = 0;      // ms, the call under test
};

Waited waited_of(const std::string& text) {
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_object()) return {};
  return {value.value("calls", 0), value.value("slowest", -1), value.value("took", 0)};
}

// Paths that are not regular files are refused at once (a named pipe with no
// writer would hold the window until one came); the largest image allowed
// decodes from a file and from bytes, and a million pixels are sent, while
// the page's other calls are answered promptly; a larger one is refused from its
// header, and the web view's table refuses the fifth of the largest images.
TEST_F(PageObjectsTest, ImageWorkNeverHoldsTheWindow) {
  std::string fifo = env_.home() / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string large = env_.home() / "large.png";
  ASSERT_TRUE(write_file(large, png_of(4096, 4096, true)));
  std::string medium = env_.home() / "medium.png";
  ASSERT_TRUE(write_file(medium, png_of(1024, 1024, true)));
  std::string plain = png_of(4096, 4096, false);
  std::string over = png_of(4097, 4096, false);
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(over.empty());
  auto bytes = [](const std::string& data) {
    return js_bytes(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  };
  std::string script = "<script>var FIFO = \"" + fifo + "\", LARGE = \"" + large +
                       "\", MEDIUM = \"" + medium + "\", HOME = \"" + env_.home().path() +
                       "\", PLAIN = " + bytes(plain) + ", OVER = " + bytes(over) + ";</script>" +
                       kTicker + R"JS(<script>
function image(command, args) { return invoke("plugin:image|" + command, args); }
(async function () {
  await pause(300);
  await timed("idle", function () { return pause(1000); });
  // Bytes of the same length that are no image: refused without decoding,
  // they show how long the window takes to receive such arguments.
  var NO_IMAGE = new Array(PLAIN.length).fill(7);
  await timed("no-image", function () { return image("from_bytes", {bytes: NO_IMAGE}); });
  var sendingTook = lastTook;
  await timed("fifo", function () { return image("from_path", {path: FIFO}); });
  await report("folder", await outcome(image("from_path", {path: HOME})));
  await report("device", await outcome(image("from_path", {path: "/dev/zero"})));
  var file = await timed("large", function () { return image("from_path", {path: LARGE}); });
  var rid = Number(file.slice(3));
  await report("large-size", await outcome(image("size", {rid: rid})));
  // The window takes the same time to receive these arguments, so what it
  // waited while the image decoded shows in the calls made after that.
  await timed("bytes", function () { return image("from_bytes", {bytes: PLAIN}); }, sendingTook);
  await timed("over", function () { return image("from_bytes", {bytes: OVER}); });
  var pixels = await image("from_path", {path: MEDIUM});
  await timed("rgba", function () {
    return image("rgba", {rid: pixels}).then(function (rgba) { return rgba.length; });
  });
  await invoke("plugin:resources|close", {rid: pixels});
  // Two of the largest are held: two more fit in the web view's 256 MiB,
  // the fifth does not until one is closed.
  await report("third", await outcome(image("from_path", {path: LARGE})));
  await report("fourth", await outcome(image("from_path", {path: LARGE})));
  await report("fifth", await outcome(image("from_path", {path: LARGE})));
  await invoke("plugin:resources|close", {rid: rid});
  await report("after-close", (await outcome(image("from_path", {path: LARGE}))).slice(0, 3));
})().catch(function (error) { report("large", "err:" + error); });
</script>)JS";
  server_.add_page("/image-work.html", page(script));
  auto app = start(server_.url("/image-work.html"));

  EXPECT_EQ(report("fifo"),
            "err:cannot read image file `" + fifo + "`: not a regular file but a named pipe");
  EXPECT_LT(waited_of(report("fifo-waited")).took, 2000) << report("fifo-waited");
  EXPECT_EQ(report("folder"), "err:cannot read image file `" + env_.home().path() +
                                  "`: not a regular file but a folder");
  EXPECT_EQ(report("device"),
            "err:cannot read image file `/dev/zero`: not a regular file but a character device");

  EXPECT_EQ(report("large").rfind("ok:", 0), 0u) << report("large");
  EXPECT_EQ(report("large-size"), R"(ok:{"height":4096,"width":4096})");
  EXPECT_EQ(report("bytes").rfind("ok:", 0), 0u) << report("bytes");
  EXPECT_EQ(report("over"),
            "err:image size 4097x4096 has 16781312 pixels, more than the limit of 16777216");
  EXPECT_EQ(report("rgba"), "ok:4194304");
  // Calls made while the largest image decoded, and while the pixels' reply
  // was built, were answered meanwhile, each within 250 ms.
  std::cout << "idle waited: " << report("idle-waited") << "\n";
  std::cout << "no-image waited: " << report("no-image-waited") << "\n";
  EXPECT_EQ(report("no-image"), "err:the image data is not PNG, JPEG or ICO");
  for (const char* key : {"large", "bytes", "rgba"}) {
    std::string text = report(std::string(key) + "-waited");
    std::cout << key << " waited: " << text << "\n";
    Waited spent = waited_of(text);
    EXPECT_GE(spent.calls, 10) << key << " " << text;
    EXPECT_GE(spent.slowest, 0) << key << " " << text;
    if (kBoundHeld) {
      EXPECT_LT(spent.slowest, kHeldBoundMs) << key << " " << text;
    }
  }
  EXPECT_EQ(report("third").rfind("ok:", 0), 0u) << report("third");
  EXPECT_EQ(report("fourth").rfind("ok:", 0), 0u) << report("fourth");
  EXPECT_EQ(report("fifth"),
            "err:the page's images would hold more than the limit of 268435456 bytes (256 MiB) "
            "of pixels");
  EXPECT_EQ(report("after-close"), "ok:");
  close_and_expect_status_zero(*app);
}

// A menu of 12000 items is refused before anything is made, and so is an
// append that would take an installed menu past 1000 items; the window goes
// on answering meanwhile. A menu of 999 items is installed.
TEST_F(PageObjectsTest, HugeMenusAreRefusedBeforeAnythingIsBuilt) {
  std::string script = std::string(kTicker) + R"JS(<script>
function items(count, text) {
  var list = [];
  for (var i = 0; i < count; ++i) list.push({kind: "MenuItem", text: text + " " + i});
  return list;
}
(async function () {
  await pause(300);
  var flat = items(12000, "Item");
  // The same arguments to a command that ignores them: what sending them
  // alone costs.
  await timed("sending", function () {
    return invoke("plugin:app|version", {kind: "Menu", options: {items: flat}});
  });
  await timed("flat", function () {
    return menu("new", {kind: "Menu", options: {items: flat}});
  });
  var bar = await menu("new", {kind: "Menu", options: {items: [
    {kind: "Submenu", id: "long", text: "Long", items: items(998, "Entry")}]}});
  await timed("install", function () {
    return menu("set_as_app_menu", {rid: bar.rid, kind: "Menu"});
  });
  var long = await menu("get", {rid: bar.rid, kind: "Menu", id: "long"});
  await timed("grow", function () {
    return menu("append", {rid: long.rid, kind: "Submenu", items: items(2, "More")});
  });
  await report("one-more", await outcome(
      menu("append", {rid: long.rid, kind: "Submenu", items: items(1, "Last")})));
  await report("held", (await menu("items", {rid: long.rid, kind: "Submenu"})).length);
})().catch(function (error) { report("flat", "err:" + error); });
</script>)JS";
  server_.add_page("/huge-menu.html", page(script));
  auto app = start(server_.url("/huge-menu.html"));
  const std::string bound = "a menu tree holds at most 1000 items";
  EXPECT_EQ(report("flat"), "err:invalid args `options` for command `new`: " + bound);
  EXPECT_EQ(report("install").rfind("ok:", 0), 0u) << report("install");
  EXPECT_EQ(report("grow"), "err:invalid args `items` for command `append`: " + bound);
  EXPECT_EQ(report("one-more"), "ok:null");
  EXPECT_EQ(report("held"), "999");
  // The refusals held the window no more than 250 ms beyond what sending
  // the arguments costs.
  std::cout << "sending waited: " << report("sending-waited") << "\n";
  int floor = std::max(waited_of(report("sending-waited")).slowest, 0);
  for (const char* key : {"flat", "grow"}) {
    std::string text = report(std::string(key) + "-waited");
    std::cout << key << " waited: " << text << "\n";
    Waited spent = waited_of(text);
    EXPECT_GE(spent.slowest, 0) << key << " " << text;
    if (kBoundHeld) {
      EXPECT_LT(spent.slowest, floor + kHeldBoundMs) << key << " " << text;
    }
  }
  std::cout << "install waited: " << report("install-waited") << "\n";
  close_and_expect_status_zero(*app);
  EXPECT_EQ(app->stderr_text().find("32767"), std::string::npos) << app->stderr_text();
}

// The page's menu: a Tools submenu with a Check item and an item with an
// accelerator, both with handlers that report their activations in order;
// after the accelerator's, a context menu with one item; after that item,
// the menu shown before is installed again.
constexpr const char* kMenuPage = R"JS(<script>
var activations = 0;
var previous = null;
var popupRid = null;
function activated(id) {
  activations += 1;
  report("activated-" + activations, id);
  if (id === "flag") {
    menu("get", {rid: ours.rid, kind: "Menu", id: "flag"}).then(function (flag) {
      return menu("is_checked", {rid: flag.rid, kind: "Check"});
    }).then(function (checked) { report("flag-checked", checked); });
  }
  if (id === "hit") {
    outcome(menu("popup", {rid: popupRid, kind: "Menu", at: {x: 60, y: 80}})).then(
        function (shown) { report("popup", shown); });
  }
  if (id === "chosen") {
    outcome(menu("set_as_app_menu", {rid: previous.rid, kind: "Menu"})).then(function (back) {
      return menu("items", {rid: previous.rid, kind: "Menu"}).then(function (items) {
        report("reinstalled", back + "|" + items.length);
      });
    });
  }
}
var handler = window.__LUMIVEX_INTERNALS__.callback(activated);
var ours = null;
(async function () {
  ours = await menu("new", {kind: "Menu", options: {id: "ours", items: [
    {kind: "Submenu", id: "tools", text: "Tools", items: [
      {kind: "Check", id: "flag", text: "Flag", handler: handler},
      {kind: "MenuItem", id: "hit", text: "Hit", accelerator: "CmdOrCtrl+Shift+K",
       handler: handler}]}]}});
  var popup = await menu("new", {kind: "Menu", options: {items: [
    {kind: "MenuItem", id: "chosen", text: "Chosen", handler: handler}]}});
  popupRid = popup.rid;
  previous = await menu("set_as_app_menu", {rid: ours.rid, kind: "Menu"});
  report("installed", previous.id);
})().catch(function (error) { report("installed", "err:" + error); });
</script>)JS";

TEST_F(PageObjectsTest, APageMenuIsClickedTypedAndPoppedUpThenThePreviousMenuComesBack) {
  server_.add_page("/menu.html", page(kMenuPage));
  auto app = start(server_.url("/menu.html"));
  ASSERT_EQ(report("installed"), "default-menu");
  X11Window window = main_window();
  // The default menu's accelerators went with its menu bar: Control+Q
  // quits no more (the steps below need the application running).
  x11_.press_keys(window, {"Control_L"}, "q");
  // Tools holds Flag and Hit.
  click_first_item_of_first_menu(window);
  EXPECT_EQ(report("activated-1"), "flag");
  EXPECT_EQ(report("flag-checked"), "true");
  ASSERT_TRUE(x11_.wait_for_no_menu(kPageTimeout));

  x11_.press_keys(window, {"Control_L", "Shift_L"}, "k");
  EXPECT_EQ(report("activated-2"), "hit");
  EXPECT_EQ(report("popup"), "ok:null");
  auto popup = x11_.wait_for_menu(kPageTimeout);
  ASSERT_TRUE(popup) << "the context menu did not open";
  // At the point the page asked for, from the web view's corner below the
  // menu bar.
  EXPECT_NEAR(popup->x, window.x + 60, 8) << popup->x << " in window at " << window.x;
  EXPECT_GT(popup->y, window.y + 80 + 10) << popup->y << " in window at " << window.y;
  EXPECT_LT(popup->y, window.y + 80 + 60) << popup->y << " in window at " << window.y;
  x11_.click(popup->x + popup->width / 2, popup->y + popup->height / 2);
  EXPECT_EQ(report("activated-3"), "chosen");
  EXPECT_EQ(report("reinstalled"), R"(ok:{"id":"ours","rid":1}|6)");
  ASSERT_TRUE(x11_.wait_for_no_menu(kPageTimeout));

  // The default menu is back, and works: its Quit item's accelerator ends
  // the application normally.
  x11_.press_keys(window, {"Control_L"}, "q");
  expect_exit_zero(*app);
  EXPECT_EQ(server_.reports("activated-4").size(), 0u);
  // The context menu had a trigger to grab the pointer with.
  EXPECT_EQ(app->stderr_text().find("no trigger event"), std::string::npos) << app->stderr_text();
}

// The first document holds an image and installs a menu whose Check item
// has a handler, then reloads. The second finds its table empty, gets the
// installed menu back from set_as_app_menu, installs it again, and watches
// the item's state while the test clicks it.
constexpr const char* kReloadPage = R"JS(<script>
var load = Number(sessionStorage.getItem("load") || "0") + 1;
sessionStorage.setItem("load", String(load));
function image(command, args) { return invoke("plugin:image|" + command, args); }
(async function () {
  if (load === 1) {
    var rid = await image("new", {rgba: [1, 2, 3, 4], width: 1, height: 1});
    sessionStorage.setItem("image", String(rid));
    var handler = window.__LUMIVEX_INTERNALS__.callback(function (id) {
      report("stale", id);
    });
    var ours = await menu("new", {kind: "Menu", options: {id: "kept", items: [
      {kind: "Submenu", text: "Tools", items: [
        {kind: "Check", id: "flag", text: "Flag", handler: handler},
        {kind: "Icon", id: "logo", text: "Logo", icon: rid}]}]}});
    await menu("set_as_app_menu", {rid: ours.rid, kind: "Menu"});
    location.reload();
    return;
  }
  var old = Number(sessionStorage.getItem("image"));
  await report("old-image", await outcome(image("size", {rid: old})));
  var probe = await menu("new", {kind: "Menu", options: {}});
  var kept = await menu("set_as_app_menu", {rid: probe.rid, kind: "Menu"});
  await menu("set_as_app_menu", {rid: kept.rid, kind: "Menu"});
  var flag = await menu("get", {rid: kept.rid, kind: "Menu", id: "flag"});
  await report("second-ready", kept.id + "|" + flag.kind);
  var poll = setInterval(function () {
    menu("is_checked", {rid: flag.rid, kind: "Check"}).then(function (checked) {
      if (!checked) return;
      clearInterval(poll);
      report("checked-after-reload", checked);
    });
  }, 100);
})().catch(function (error) { report("second-ready", "err:" + error); });
</script>)JS";

TEST_F(PageObjectsTest, AReloadDropsThePagesObjectsButTheInstalledMenuKeepsWorking) {
  server_.add_page("/reload.html", page(kReloadPage));
  auto app = start(server_.url("/reload.html"));
  EXPECT_EQ(report("second-ready"), "kept|Check");
  std::string old = report("old-image");
  EXPECT_EQ(old.rfind("err:resource id ", 0), 0u) << old;
  EXPECT_NE(old.find("is not known"), std::string::npos) << old;

  // Tools holds Flag and Logo.
  click_first_item_of_first_menu(main_window());
  EXPECT_EQ(report("checked-after-reload"), "true");
  // The first document's handler went with it.
  EXPECT_TRUE(server_.reports("stale").empty());
  close_and_expect_status_zero(*app);
}

// A menu for window "main" alone: installed with set_as_window_menu, its
// Check item watched while the test clicks it.
constexpr const char* kWindowMenuPage = R"JS(<script>
(async function () {
  var own = await menu("new", {kind: "Menu", options: {id: "own", items: [
    {kind: "Submenu", text: "Own", items: [
      {kind: "Check", id: "mine", text: "Mine"},
      {kind: "Predefined", item: "closeWindow"}]}]}});
  await report("unknown-window", await outcome(
      menu("set_as_window_menu", {rid: own.rid, kind: "Menu", window: "elsewhere"})));
  var previous = await menu("set_as_window_menu", {rid: own.rid, kind: "Menu", window: "main"});
  var mine = await menu("get", {rid: own.rid, kind: "Menu", id: "mine"});
  await report("window-menu", previous.id);
  var poll = setInterval(function () {
    menu("is_checked", {rid: mine.rid, kind: "Check"}).then(function (checked) {
      if (!checked) return;
      clearInterval(poll);
      report("mine-checked", checked);
    });
  }, 100);
})().catch(function (error) { report("window-menu", "err:" + error); });
</script>)JS";

TEST_F(PageObjectsTest, AWindowMenuIsShownByItsWindow) {
  server_.add_page("/window-menu.html", page(kWindowMenuPage));
  auto app = start(server_.url("/window-menu.html"));
  EXPECT_EQ(report("unknown-window"), "err:window `elsewhere` not found");
  ASSERT_EQ(report("window-menu"), "default-menu");
  X11Window window = main_window();
  // Own holds Mine and Close Window.
  click_first_item_of_first_menu(window);
  EXPECT_EQ(report("mine-checked"), "true");
  ASSERT_TRUE(x11_.wait_for_no_menu(kPageTimeout));
  // The Predefined item's accelerator closes the window as the default
  // menu's does, and with it the application.
  x11_.press_keys(window, {"Control_L"}, "w");
  expect_exit_zero(*app);
}

}  // namespace
}  // namespace lumivex::test
