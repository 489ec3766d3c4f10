// The texts a command shows the operator in the status line and in message boxes. Scripts
// and operators know them by heart: they stay exactly as they are.
#pragma once

namespace orvane::config {

inline constexpr const char* kTextSetTimeSuccess = "Set Time Success!";
inline constexpr const char* kTextSetTimeFailure = "Set Time Failure!";
inline constexpr const char* kTextConfigSuccess = "Config Success!";
inline constexpr const char* kTextConfigFailure = "Config Failure!";
inline constexpr const char* kTextWriteScriptFailure = "Write script failure!";
inline constexpr const char* kTextOpenFileFailure = "Open file failure!";
inline constexpr const char* kTextOpenFileSuccess = "Open file successful!";
inline constexpr const char* kTextFindDeviceSuccess = "Find device successful.";
inline constexpr const char* kTextNoDevice = "Not find any device!";

// What failed, for the outcome lines of a reader whose status line kept its identification
// (Reporter::Failed): the status line names no failure there.
inline constexpr const char* kTextScriptBeginNotAcknowledged = "ScriptBegin not acknowledged";
inline constexpr const char* kTextDefaultWriteNotAcknowledged =
    "default script write not acknowledged";
inline constexpr const char* kTextScriptEndNotAcknowledged = "ScriptEnd not acknowledged";

}  // namespace orvane::config
