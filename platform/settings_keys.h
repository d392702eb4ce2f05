#pragma once
// The keys of the settings store through which the three programs talk to each other, in one place;
// settings/ reads and writes the programs' choices under them through typed accessors.
namespace vantrel::platform {

// Current user: the desktop program's own settings and its recent-file list (the screen saver reads
// "File1" of it).
inline constexpr const char* kSettingsKey = "Software\\Haldorn\\Vantrel\\Settings";
inline constexpr const char* kRecentFileListKey = "Software\\Haldorn\\Vantrel\\Recent File List";
// Under kSettingsKey: a web address that replaces the product's (platform/product_info.h).
inline constexpr const char* kHomePageValue = "HomePage";
// The screen saver's choices, of the current user and of the logon desktop (users root).
inline constexpr const char* kSaverKey = "Software\\Haldorn\\Vantrel\\Screen Saver";
inline constexpr const char* kLogonSaverKey = ".DEFAULT\\Software\\Haldorn\\Vantrel\\Screen Saver";
// Users root: the profile the service runs, written by the desktop program's System command.
inline constexpr const char* kServiceKey = ".DEFAULT\\Software\\Haldorn\\Vantrel\\Service";
inline constexpr const char* kServiceProfileValue = "Profile";
// Users root, under kServiceKey: kestovar's network endpoint. "Listen" holds ADDRESS:PORT (an IPv6
// address in brackets); absent or empty, kestovar opens no socket. The token file, readable by root
// only, holds the bearer token clients must send; the certificate and key files (PEM) turn on TLS.
// "ServeCostlyObjects" set to 1 adds the per-process counters to /metrics.
inline constexpr const char* kServiceListenValue = "Listen";
inline constexpr const char* kServiceTokenFileValue = "TokenFile";
inline constexpr const char* kServiceCertificateValue = "CertificateFile";
inline constexpr const char* kServiceKeyFileValue = "KeyFile";
inline constexpr const char* kServiceCostlyObjectsValue = "ServeCostlyObjects";
// The token file a reader of other machines sends: under kSettingsKey for a user's programs, under
// kServiceKey for the service.
inline constexpr const char* kRemoteTokenFileValue = "RemoteTokenFile";
// In the same places: the machines read over HTTPS ("host" or "host:port", separated by commas or
// blanks), and the PEM file of the authorities their certificates must come from (empty: the
// system's store).
inline constexpr const char* kRemoteTlsHostsValue = "RemoteTlsHosts";
inline constexpr const char* kRemoteCaFileValue = "RemoteCaFile";

}  // namespace vantrel::platform
