/*
 * Checks the text protocol between the page and the program, and how the page's files are served.
 * Messages are parsed into an operation with arguments, invoke messages run through the
 * dispatcher, and answers come back as envelopes holding either "ok" or "error". Further tests fix
 * which addresses count as the application's own or may be opened as links, which embedded file
 * answers a request path, and the packaged window settings and icon pixels.
 */
#include "app/page_bridge.hpp"

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/assets.hpp"

namespace keldravine::app {
namespace {

TEST(PageBridge, InvokeAnswersWithAnEnvelope) {
  dispatch::State state;
  const json::Value args = json::Value::object();
  EXPECT_EQ(invoke_envelope(state, "ping", &args), R"({"ok":"pong"})");
  EXPECT_EQ(invoke_envelope(state, "Ping", &args), R"({"error":"Command Ping not found"})");
  EXPECT_EQ(error_envelope("a \"quoted\" text"), R"({"error":"a \"quoted\" text"})");
}

// After a call that carries a passphrase the parsed arguments hold no text of it; other calls
// keep their arguments as they came.
TEST(PageBridge, ThePassphraseOfACallIsWipedFromItsParsedArguments) {
  dispatch::State state;  // no database: the lock commands answer that, and the wipe still runs
  auto message = parse_page_message(
      R"({"kind":"invoke","command":"change_passphrase","args":{"currentPassphrase":"old horse 1!","newPassphrase":"new horse 2!"}})");
  ASSERT_TRUE(message) << message.error();
  // The message is handed over as a mutable object, because the wipe happens in its own `args`.
  // The command fails here for lack of a database, which shows that wiping does not depend on
  // success.
  EXPECT_EQ(invoke_message_envelope(state, *message),
            R"({"error":"state not registered for field `db` on command `change_passphrase`"})");
  EXPECT_EQ(message->args, json::Value::parse(R"({"currentPassphrase":"","newPassphrase":""})"));

  auto other = parse_page_message(R"({"kind":"invoke","command":"ping","args":{"note":"kept"}})");
  ASSERT_TRUE(other);
  EXPECT_EQ(invoke_message_envelope(state, *other), R"({"ok":"pong"})");
  EXPECT_EQ(other->args, json::Value::parse(R"({"note":"kept"})"));

  // The wipe reaches strings at any depth, through arrays and objects alike. Keys, numbers and
  // nulls keep their values, so the shape stays comparable.
  json::Value nested = json::Value::parse(R"({"a":["x",{"b":"yy"},3,null],"c":"zzz"})");
  wipe_texts(nested);
  EXPECT_EQ(nested, json::Value::parse(R"({"a":["",{"b":""},3,null],"c":""})"));
}

TEST(PageBridge, MessagesOutsideTheGrantAreRefused) {
  auto invoke = parse_page_message(R"({"kind":"invoke","command":"get_trust","args":{"id":"x"}})");
  ASSERT_TRUE(invoke);
  EXPECT_EQ(invoke->operation, PageOperation::invoke);
  EXPECT_EQ(invoke->command, "get_trust");
  EXPECT_EQ(invoke->args, json::Value::parse(R"({"id":"x"})"));
  auto save = parse_page_message(R"({"kind":"save","options":{"title":"Save"}})");
  ASSERT_TRUE(save);
  EXPECT_EQ(save->operation, PageOperation::save_dialog);

  struct Refused {
    std::string_view message;
    std::string_view error;
  };
  // There are two kinds of refusal. A readable message with an unknown kind gets an error that
  // names the operation. Text that is not JSON, a missing kind, or an invoke without a command
  // gets the general malformed answer.
  const Refused refused[] = {
      {R"({"kind":"spawn","program":"sh"})", "operation `spawn` is not allowed"},
      {R"({"kind":"read_file","path":"/etc/passwd"})", "operation `read_file` is not allowed"},
      {R"({"kind":"invoke"})", "malformed message from the page"},
      {R"({"command":"ping"})", "malformed message from the page"},
      {"not json", "malformed message from the page"},
  };
  for (const auto& r : refused) {
    auto parsed = parse_page_message(r.message);
    ASSERT_FALSE(parsed) << r.message;
    EXPECT_EQ(parsed.error(), r.error);
  }
}

TEST(PageBridge, TheCloseCarriesTheEditsDroppedWithIt) {
  auto plain = parse_page_message(R"({"kind":"close"})");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->operation, PageOperation::close);
  // A close without a "dropped" member is valid and reads as an empty list.
  EXPECT_TRUE(plain->dropped.empty());

  auto dropping = parse_page_message(
      R"({"kind":"close","dropped":[{"what":"the trust document","error":"database is locked"}]})");
  ASSERT_TRUE(dropping) << dropping.error();
  ASSERT_EQ(dropping->dropped.size(), 1u);
  EXPECT_EQ(dropping->dropped[0].what, "the trust document");
  EXPECT_EQ(dropping->dropped[0].error, "database is locked");

  // One bad entry refuses the whole close message: the list must be an array, and its entries must
  // be objects carrying both "what" and "error".
  for (std::string_view bad : {R"({"kind":"close","dropped":{}})", R"({"kind":"close","dropped":[{"what":"x"}]})",
                               R"({"kind":"close","dropped":["x"]})"}) {
    EXPECT_FALSE(parse_page_message(bad)) << bad;
  }
  // Having both members is not enough: a number for "what" is refused as well.
  EXPECT_FALSE(parse_unsaved_edits(json::Value::parse(R"([{"what":1,"error":"e"}])")));
  auto none = parse_unsaved_edits(json::Value::array());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(PageBridge, DialogOptionsAreRead) {
  auto options = parse_dialog_options(json::Value::parse(
      R"({"title":"Export","defaultPath":"terms.pdf","multiple":false,
          "filters":[{"name":"PDF","extensions":["pdf"]},{"name":"All","extensions":["*"]}]})"));
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->title, "Export");
  EXPECT_EQ(options->default_path, "terms.pdf");
  ASSERT_EQ(options->filters.size(), 2u);
  EXPECT_EQ(options->filters[0].name, "PDF");
  EXPECT_EQ(options->filters[0].extensions, std::vector<std::string>{"pdf"});
  // The dialog fields are optional, so an empty object is accepted. A field that is present must
  // still have the right type, as the next cases show.
  EXPECT_TRUE(parse_dialog_options(json::Value::object()));

  for (std::string_view bad : {R"({"title":5})", R"({"multiple":"yes"})", R"({"filters":{}})",
                               R"({"filters":[{"name":"x"}]})", R"({"filters":[{"name":"x","extensions":[1]}]})",
                               "[]"}) {
    EXPECT_FALSE(parse_dialog_options(json::Value::parse(bad))) << bad;
  }
  // The flag, not the number of paths, decides between a single text and a list: one path with
  // false gives a bare string, two with true give an array. An empty choice with false gives null.
  EXPECT_EQ(dialog_envelope({}, false), R"({"ok":null})");
  EXPECT_EQ(dialog_envelope({"/tmp/a.pdf"}, false), R"({"ok":"/tmp/a.pdf"})");
  EXPECT_EQ(dialog_envelope({"/a", "/b"}, true), R"({"ok":["/a","/b"]})");
}

TEST(PageBridge, OnlyTheApplicationsOwnPageAndWebMailTelLinks) {
  for (std::string_view uri : {"keldravine://localhost/", "keldravine://localhost", "keldravine://localhost/trusts/1",
                               "keldravine://localhost?x"}) {
    EXPECT_TRUE(is_app_uri(uri)) << uri;
  }
  for (std::string_view uri : {"keldravine://localhost.evil/", "keldravine://other/", "http://localhost/",
                               "file:///etc/passwd", "about:blank", ""}) {
    EXPECT_FALSE(is_app_uri(uri)) << uri;
  }
  for (std::string_view uri : {"https://example.com/about", "http://example.com", "mailto:someone@example.com",
                               "tel:5551234"}) {
    EXPECT_TRUE(is_openable_link(uri)) << uri;
  }
  for (std::string_view uri : {"javascript:alert(1)", "file:///etc/passwd", "ftp://example.com", "https://",
                               "https://x", "mailto:", "tel:+15551234", "keldravine://localhost/", " https://a.b",
                               "https://a\nb"}) {
    EXPECT_FALSE(is_openable_link(uri)) << uri;
  }
  // A very long link is judged like any other, without running out of stack.
  EXPECT_TRUE(is_openable_link("https://" + std::string(1'000'000, 'a')));
}

// Builds an entry that points at the given bytes without copying them. The views must therefore
// outlive the entry, which string literals do.
EmbeddedFile file(std::string_view path, std::string_view bytes) {
  return {path.data(), path.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

TEST(Assets, KnownPathsServeTheirFileAndEveryOtherPathThePage) {
  // The page is neither first nor in sorted position, so the lookup can rely on neither the order
  // of the entries nor the page's place among them.
  const EmbeddedFile files[] = {
      file("/assets/index-abc.js", "js"),
      file("/index.html", "<html>"),
      file("/assets/index-abc.css", "css"),
  };
  struct Case {
    std::string_view request;
    std::string_view path;
    std::string_view type;
  };
  // A query or fragment is cut off before the lookup. A path without a file falls back to the
  // page, even under /assets/, and its content type then follows the file served and not the path
  // requested.
  const Case cases[] = {
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"/index.html", "/index.html", "text/html; charset=utf-8"},
      {"/trusts/new", "/index.html", "text/html; charset=utf-8"},
      {"/assets/missing.js", "/index.html", "text/html; charset=utf-8"},
      {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript; charset=utf-8"},
      {"/assets/index-abc.js?v=1", "/assets/index-abc.js", "text/javascript; charset=utf-8"},
      {"/assets/index-abc.css#x", "/assets/index-abc.css", "text/css; charset=utf-8"},
  };
  for (const auto& c : cases) {
    const ServedFile served = serve_asset(files, c.request);
    EXPECT_EQ(served.path, c.path) << c.request;
    EXPECT_EQ(served.content_type, c.type) << c.request;
  }
  // The length is given explicitly because the served bytes are a plain range without a
  // terminating zero; "<html>" has six characters.
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(serve_asset(files, "/").bytes.data()), 6), "<html>");
  // The span covers just the script, so there is no page to fall back to and the result has an
  // empty path.
  EXPECT_TRUE(serve_asset(std::span<const EmbeddedFile>(files, 1), "/other").path.empty());
  // The extension is matched without regard to case. In the last of these checks the dot belongs
  // to a folder name, so the file counts as having no extension.
  EXPECT_EQ(content_type_for("/logo.SVG"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/fonts/a.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/assets.d/README"), "application/octet-stream");
}

TEST(PackagedConfig, WindowAndIconAsShipped) {
  const auto config = packaged_config({});
  EXPECT_EQ(config.identifier, "com.keldravine.desktop");
  EXPECT_EQ(config.window.title, "Keldravine");
  EXPECT_EQ(config.window.width, 1200);
  EXPECT_EQ(config.window.height, 800);
  EXPECT_EQ(config.window.min_width, 800);
  EXPECT_EQ(config.window.min_height, 600);

  const auto icon = window_icon_rgba();
  // At four bytes a pixel, 4096 bytes are 1024 pixels, a square of 32 by 32.
  ASSERT_EQ(icon.size(), 4096u);
  // Rows follow one another from the top. With 32 pixels to a row, pixel(16, 5) starts at byte (5
  // * 32 + 16) * 4 = 704, and its fourth byte is the alpha value.
  auto pixel = [&](int x, int y) { return &icon[(y * kIconSize + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0);    // transparent around the shield
  EXPECT_EQ(pixel(1, 30)[3], 0);
  EXPECT_EQ(pixel(30, 30)[3], 0);
  const unsigned char* body = pixel(16, 5);  // the shield above the letter
  EXPECT_EQ((std::array{body[0], body[1], body[2], body[3]}), (std::array<unsigned char, 4>{31, 41, 55, 255}));
  const unsigned char* mark = pixel(12, 15);  // the letter's stem
  EXPECT_EQ((std::array{mark[0], mark[1], mark[2], mark[3]}), (std::array<unsigned char, 4>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace keldravine::app
