#pragma once

#include <QString>

namespace vorka {

// Where the content server is and how to log in. The values come from the
// content server settings file and the environment only: the program has no
// built-in server. The password is never logged, shown or put in an error.
struct ContentServerSettings
{
    QString ContentServerHost;     // "name", "name:port", "[v6]" or "[v6]:port"
    QString ContentServerUser;
    QString ContentServerPassword;
    // Where the host setting came from, so the host can be told where to fix
    // it: the settings file's path or the environment variable's name.
    QString hostSource = {};
    // The settings file load() read, or looked for, and whether it was there.
    QString settingsFile = {};
    bool settingsFileFound = false;

    // The host part of ContentServerHost, without brackets.
    QString hostName() const;
    // The port of ContentServerHost: 21 when none is given, 0 when the
    // setting is unusable (which then fails like an unreachable server).
    int port() const;

    // Why these settings cannot lead to a server, in Spanish and naming where
    // to put it right; empty when they can. Never mentions the password.
    QString problem() const;

    // Reads section [ContentServer], keys Host, User and Password, of the INI
    // file at iniPath (a missing file gives empty values); the environment
    // variables VORKA_CONTENT_HOST, VORKA_CONTENT_USER and
    // VORKA_CONTENT_PASSWORD, when set, override the file.
    static ContentServerSettings load(const QString &iniPath);
};

} // namespace vorka
