#include "requestutils/RequestUtils.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using namespace corvina;
using corvina::test::s;
using namespace corvina::RequestUtils;

TEST(Url, SplitsTheNineComponents) {
    const auto url = Url::URLWithString("http://ann:secret@mail.example.org:8080/a/b;type=x?q=1&r=2#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(s(url->scheme()), "http");
    EXPECT_EQ(s(url->user()), "ann");
    EXPECT_EQ(s(url->password()), "secret");
    EXPECT_EQ(s(url->host()), "mail.example.org");
    EXPECT_EQ(s(url->port()), "8080");
    EXPECT_EQ(s(url->path()), "/a/b");
    EXPECT_EQ(s(url->parameterString()), "type=x");
    EXPECT_EQ(s(url->query()), "q=1&r=2");
    EXPECT_EQ(s(url->fragment()), "top");
}

TEST(Url, AbsentComponentsAreNullAndEmptyOnesEmpty) {
    const auto url = Url::URLWithString("http://h?");
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->port().isNull());
    EXPECT_TRUE(url->user().isNull());
    EXPECT_TRUE(url->fragment().isNull());
    EXPECT_TRUE(url->parameterString().isNull());
    EXPECT_EQ(s(url->path()), "");
    EXPECT_FALSE(url->path().isNull());
    EXPECT_EQ(s(url->query()), "");
    EXPECT_FALSE(url->query().isNull());
    EXPECT_TRUE(Url::URLWithString("http://h:/")->port().isNull());
}

TEST(Url, ParametersBelongToTheLastSegmentOnly) {
    EXPECT_EQ(s(Url::URLWithString("http://h/a;x/b")->path()), "/a;x/b");
    EXPECT_TRUE(Url::URLWithString("http://h/a;x/b")->parameterString().isNull());
    EXPECT_EQ(s(Url::URLWithString("/p;a;b")->parameterString()), "a;b");
}

TEST(Url, OtherShapes) {
    const auto mail = Url::URLWithString("mailto:ann@example.org");
    EXPECT_EQ(s(mail->scheme()), "mailto");
    EXPECT_EQ(s(mail->path()), "ann@example.org");
    EXPECT_TRUE(mail->host().isNull());
    const auto host = Url::URLWithString("corvina://archive?mail=a%40b");
    EXPECT_EQ(s(host->host()), "archive");
    EXPECT_EQ(s(host->query()), "mail=a%40b");
    const auto v6 = Url::URLWithString("http://[::1]:99/x");
    EXPECT_EQ(s(v6->host()), "[::1]");
    EXPECT_EQ(s(v6->port()), "99");
    const auto relative = Url::URLWithString("a/b?c");
    EXPECT_TRUE(relative->scheme().isNull());
    EXPECT_EQ(s(relative->path()), "a/b");
}

TEST(Url, TextsAURLMayNotHoldMakeNoURL) {
    for (const char* bad : {"", "a b", "http://h/\"q\"", "http://h/<x>", "a\\b", "a^b", "a`b", "a{b}", "a|b",
                            "%", "%4", "%zz", "a#b#c", "http://h:8x/", "a\nb"}) {
        EXPECT_FALSE(Url::URLWithString(bad)) << bad;
    }
    EXPECT_FALSE(Url::URLWithString(QStringLiteral("http://h/é")));
    EXPECT_TRUE(Url::URLWithString("http://h/%C3%A9%20"));
}

TEST(URLComponents, WriteBackTheSameURL) {
    for (const char* text : {"http://ann:secret@h:8080/a/b;p?q=1#f", "http://h", "http://h/a?",
                             "corvina://open?x=1", "file:///tmp/x"}) {
        const auto url = Url::URLWithString(text);
        ASSERT_TRUE(url) << text;
        const auto back = URLWithComponents(components(*url));
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(s(back->absoluteString()), text);
    }
}

TEST(URLComponents, ASchemeIsAlwaysFollowedByTwoSlashes) {
    // the components are written back by one rule for every scheme
    EXPECT_EQ(s(URLWithComponents(components(*Url::URLWithString("mailto:a@b")))->absoluteString()),
              "mailto://a@b");
}

TEST(URLComponents, ComponentsHoldOnlyWhatIsThere) {
    const QVariantMap c = components(*Url::URLWithString("http://h/p"));
    EXPECT_EQ(c, (QVariantMap{{"scheme", "http"}, {"host", "h"}, {"path", "/p"}}));
}

TEST(URLComponents, ChangingOneComponent) {
    const Url url = *Url::URLWithString("http://h/p?q=1#f");
    EXPECT_EQ(s(URLWithHost(url, "example.org")->absoluteString()), "http://example.org/p?q=1#f");
    EXPECT_EQ(s(URLWithPort(url, 8080)->absoluteString()), "http://h:8080/p?q=1#f");
    EXPECT_EQ(s(URLWithUser(url, "ann")->absoluteString()), "http://ann@h/p?q=1#f");
    EXPECT_EQ(s(URLWithPassword(*URLWithUser(url, "ann"), "pw")->absoluteString()),
              "http://ann:pw@h/p?q=1#f");
    EXPECT_EQ(s(URLWithPath(url, "/other")->absoluteString()), "http://h/other?q=1#f");
    EXPECT_EQ(s(URLWithParameterString(url, "x")->absoluteString()), "http://h/p;x?q=1#f");
    EXPECT_EQ(s(URLWithQuery(url, "a=2")->absoluteString()), "http://h/p?a=2#f");
    EXPECT_EQ(s(URLWithQuery(url, QVariantMap{{"b", "x y"}})->absoluteString()), "http://h/p?b=x%20y#f");
    EXPECT_EQ(s(URLWithFragment(url, QVariant())->absoluteString()), "http://h/p?q=1");
    // a path is put in as it is: without its "/" it runs into the host
    EXPECT_EQ(s(URLWithPath(url, "x")->absoluteString()), "http://hx?q=1#f");
    EXPECT_FALSE(URLWithQuery(url, "a b"));
}

TEST(URLComponents, SchemeIsReplacedAsText) {
    const Url url = *Url::URLWithString("http://h/p");
    EXPECT_EQ(s(URLWithScheme(url, "https")->absoluteString()), "https://h/p");
    EXPECT_EQ(s(URLWithScheme(*Url::URLWithString("//h/p"), "ftp:")->absoluteString()), "ftp://h/p");
}
