#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace corvina {

// A URL as the mail application's extensions understand it: the text it was made from, split into
// nine components the way the classic URL grammar splits it:
//
//     scheme://user:password@host:port/path;parameterString?query#fragment
//
// - `parameterString` is the text after the first ";" of the last path segment; it is not part of
//   `path`. `port` stays absent when the text gives none (also for "host:"); it is a text of digits.
// - Components are kept as written, percent escapes included, so that writing them back gives the
//   same text. A component the text does not have is null; one it has but leaves empty is ""
//   (for instance the query of "a?" and the path of "http://h").
//
// Texts a URL may not hold make no URL at all (URLWithString answers nothing): characters outside
// printable ASCII (spaces, line breaks, anything above "~") and the others of UrlCharacters,
// a "%" not followed by two hexadecimal digits, a second "#", an empty text, and a port that is
// not all digits.
class Url {
public:
    static std::optional<Url> URLWithString(const QString& text);
    // `text` resolved against `base` by the usual rules for relative references.
    static std::optional<Url> URLWithString(const QString& text, const Url& base);
    // A file URL for an absolute path ("file://" and the path, escaped where a URL needs it).
    static Url fileURLWithPath(const QString& path);

    const QString& absoluteString() const { return m_text; }

    const QString& scheme() const { return m_scheme; }
    const QString& user() const { return m_user; }
    const QString& password() const { return m_password; }
    const QString& host() const { return m_host; }
    const QString& port() const { return m_port; }
    const QString& path() const { return m_path; }
    const QString& parameterString() const { return m_parameterString; }
    const QString& query() const { return m_query; }
    const QString& fragment() const { return m_fragment; }

    bool isFileURL() const { return m_scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0; }
    // The path with its escapes decoded, as a file path.
    QString filePath() const;

    // The same URL for Qt's own classes (network requests, desktop services).
    QUrl toQUrl() const { return QUrl(m_text, QUrl::StrictMode); }

    bool operator==(const Url& other) const { return m_text == other.m_text; }

private:
    QString m_text;
    QString m_scheme, m_user, m_password, m_host, m_port, m_path, m_parameterString, m_query, m_fragment;
};

} // namespace corvina
