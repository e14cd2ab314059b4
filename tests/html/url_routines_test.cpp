// URL and path routines on tricky inputs.
#include <gtest/gtest.h>

#include "html/parse/url_routines.h"
#include "platform/core/strings.h"

namespace {

std::string u8(const String& s) { return UTF16ToUTF8(s); }

TEST(Urls, UrlBase) {
  const std::pair<String, String> cases[] = {
      {u"http://host/dir/page.htm?q=a/b", u"http://host/dir/"},
      {u"http://host", u"http://"},
      {u"  http://host/a/  ", u"http://host/a/"},
      {u"page.htm", u"page.htm/"},
      {u"/home/me/help/index.htm", u"/home/me/help/"},
      {u"", u"/"},
      {u"?x", u"?x/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UrlBase(in), out) << u8(in);
}

TEST(Urls, JoinUrl) {
  struct Case {
    String base, relative, result;
  };
  const Case cases[] = {
      {u"http://host/a/b/", u"../c", u"http://host/a/c"},
      {u"http://host/a/b/", u"/x/y.htm", u"http://host/x/y.htm"},
      {u"http://host/a/b/", u"//other/z", u"http://other/z"},
      {u"file:///home/u/", u"//srv/share", u"file://///srv/share"},
      {u"file:///home/u/", u"/etc/x", u"file:///etc/x"},
      {u"http://host/a/", u"../../../c", u"http://host/c"},
      {u"http://host", u"c.htm", u"http://host/c.htm"},
      {u"http://host/a/", u"./b/./c.htm", u"http://host/a/b/c.htm"},
      {u"http://host/a/b/", u"..", u"http://host/a/"},
      {u"http://host/a/b", u"c", u"http://host/a/b/c"},
      {u"/home/u/help/", u"../img/a.png", u"/home/u/img/a.png"},
      {u"/home/u/help/", u"/abs.htm", u"/abs.htm"},
      {u"file:///home/u/help/", u"../../../../a", u"file:///a"},
      {u" http://host/a/ ", u" b ", u"http://host/a/b"},
      // A "." segment is no folder for a following ".." to leave.
      {u"http://host/a/b/", u"x/./../y", u"http://host/a/b/y"},
      {u"http://host/a/b/", u"./../y", u"http://host/a/y"},
      {u"/home/u/help/", u"./../img/a.png", u"/home/u/img/a.png"},
      // A link naming its own host stops ".." at that host's root, however
      // long or short the base is.
      {u"http://h/", u"//other/../x", u"http://other/x"},
      {u"http://h/", u"//other/a/../../x", u"http://other/x"},
      {u"http://a-rather-long-host.example.com/", u"//cdn/lib/../x.js", u"http://cdn/x.js"},
      {u"dir/", u"//other/../x", u"//other/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinUrl(c.base, c.relative), c.result) << u8(c.base) << " + " << u8(c.relative);
}

TEST(Urls, AbsoluteAndProtocol) {
  EXPECT_TRUE(IsAbsoluteUrl(u"http://host/x"));
  EXPECT_TRUE(IsAbsoluteUrl(u"MailTo:me@host"));
  EXPECT_FALSE(IsAbsoluteUrl(u"a/b?c=http://x"));
  EXPECT_FALSE(IsAbsoluteUrl(u"/a://b"));
  EXPECT_FALSE(IsAbsoluteUrl(u""));
  EXPECT_EQ(UrlProtocol(u"HTTPS://host/"), u"https");
  EXPECT_EQ(UrlProtocol(u"/path"), u"http");
  EXPECT_EQ(UrlProtocol(u"page.htm?x=ftp://y"), u"");
  EXPECT_EQ(UrlProtocol(u"mailto:a@b"), u"mailto");
}

TEST(Urls, SplitUrl) {
  struct Case {
    String url, protocol, user, password, host, port, path;
  };
  const Case cases[] = {
      {u"http://joe:secret@example.com:8080/dir/a.htm", u"http", u"joe", u"secret", u"example.com", u"8080", u"/dir/a.htm"},
      {u"http://example.com:81/", u"http", u"", u"", u"example.com", u"81", u"/"},
      {u"ftp://anon@host/f", u"ftp", u"anon", u"", u"host", u"", u"/f"},
      {u"https://host", u"https", u"", u"", u"host", u"", u""},
      {u"http:page.htm", u"http", u"", u"", u"", u"", u"page.htm"},
      {u"mailto:me@host.org", u"mailto", u"me", u"", u"host.org", u"", u""},
      {u"/local/path", u"http", u"", u"", u"", u"", u"/local/path"},
      {u"//host:9/p", u"http", u"", u"", u"host", u"9", u"/p"},
      {u"a:b@c:d@e/x", u"", u"a", u"b@c:d", u"e", u"", u"/x"},
      {u"", u"", u"", u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    String protocol = u"junk", user = u"junk", password = u"junk", host = u"junk", port = u"junk", path = u"junk";
    SplitUrl(c.url, protocol, user, password, host, port, path);
    EXPECT_EQ(protocol, c.protocol) << u8(c.url);
    EXPECT_EQ(user, c.user) << u8(c.url);
    EXPECT_EQ(password, c.password) << u8(c.url);
    EXPECT_EQ(host, c.host) << u8(c.url);
    EXPECT_EQ(port, c.port) << u8(c.url);
    EXPECT_EQ(path, c.path) << u8(c.url);
  }
}

TEST(Urls, AnchorsAndPaths) {
  String dest, anchor;
  SplitAtAnchor(u"page.html#top", dest, anchor);
  EXPECT_EQ(dest, u"page.html");
  EXPECT_EQ(anchor, u"#top");
  SplitAtAnchor(u"page.html", dest, anchor);
  EXPECT_EQ(dest, u"page.html");
  EXPECT_EQ(anchor, u"");
  SplitAtAnchor(u"#a#b", dest, anchor);
  EXPECT_EQ(dest, u"");
  EXPECT_EQ(anchor, u"#a#b");

  EXPECT_EQ(CombineDosPath(u"/a/", u"/b"), u"/a/b");
  EXPECT_EQ(CombineDosPath(u"/a", u"b"), u"/a/b");
  EXPECT_EQ(CombineDosPath(u"/a/", u"b"), u"/a/b");
  EXPECT_EQ(CombineDosPath(u"/a", u"/b"), u"/a/b");
  EXPECT_EQ(CombineDosPath(u"", u"b"), u"b");
}

TEST(Urls, PercentEscapesDecodeInOnePass) {
  const std::pair<String, String> cases[] = {
      {u"a%20b", u"a b"},
      {u"50%off.htm", u"50%off.htm"},
      {u"a%zz", u"a%zz"},
      {u"%2541", u"%41"},  // a decoded "%" is not decoded again
      {u"x%4", u"x%4"},
      {u"%", u"%"},
      {u"%D0%B6%d0%b8", u"жи"},
      {u"%F0%9F%98%80", u"\U0001F600"},
      {u"caf%E9", u"café"},  // not UTF-8: the byte's own character
      {u"%C3", u"\u00C3"},
      {u"%00", String(1, u'\0')},
  };
  for (const auto& [in, out] : cases) {
    String s = in;
    EXPECT_EQ(DecodePercentEscapes(s), out) << u8(in);
    EXPECT_EQ(s, out);
  }
}

TEST(Urls, FileUrlsToPaths) {
  EXPECT_EQ(UrlToDosPath(u"file:///home/u/a%20b.htm"), u"/home/u/a b.htm");
  EXPECT_EQ(UrlToDosPath(u"FILE://localhost/etc/x"), u"/etc/x");
  EXPECT_EQ(UrlToDosPath(u"file:/tmp/x"), u"/tmp/x");
  EXPECT_EQ(UrlToDosPath(u"dir/a%23.htm"), u"dir/a#.htm");
  EXPECT_EQ(UrlToDosPath(u"file:name"), u"file:name");
  EXPECT_EQ(UrlToDosPath(u"%zz/x"), u"%zz/x");

  EXPECT_EQ(UrlToDosPathWithRoot(u"/img/a.png", u"/data/help"), u"/data/help/img/a.png");
  EXPECT_EQ(UrlToDosPathWithRoot(u"/img/a.png", u"/data/help/"), u"/data/help/img/a.png");
  EXPECT_EQ(UrlToDosPathWithRoot(u"img/a.png", u"/data/help"), u"img/a.png");
  EXPECT_EQ(UrlToDosPathWithRoot(u"file:///abs/a.png", u"/data/help"), u"/abs/a.png");
  EXPECT_EQ(UrlToDosPathWithRoot(u"//net/a", u"/data"), u"//net/a");
  EXPECT_EQ(UrlToDosPathWithRoot(u"/x", u""), u"/x");
  EXPECT_EQ(UrlToDosPathWithRoot(u"  ", u"/r"), u"");
}

}  // namespace
