// orvane-cli list: the device table, one TAB-separated line per reader on stdout (or one JSON
// document); readers that could not be opened, and what to do about them, on stderr.
#include <ostream>

#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/runners.h"
#include "cli/text_output.h"
#include "config/status_texts.h"

namespace orvane::cli {

int RunList(const RunContext& context, session::Session& session) {
    link::DeviceLink& link = session.link();
    link.RefreshDevices();
    const link::DeviceTable& table = link.table();
    const std::uint32_t attached = table.count + link.readersBeyondTable();
    const int status = table.count == 0 ? kExitNoReader : kExitOk;
    if (context.invocation.json) {
        context.out << DumpJson(ListJson(table, link.unopened(), attached, status)) << '\n';
        return status;
    }
    if (table.count == 0) context.out << config::kTextNoDevice << '\n';
    for (std::uint32_t i = 0; i < table.count; ++i) {
        context.out << FormatReaderLine(i, table.entries[i]) << '\n';
    }
    context.out.flush();
    for (const link::UnopenedReader& reader : link.unopened()) {
        for (const std::string& line : UnopenedLines(reader)) context.errors << line << '\n';
    }
    if (link.readersBeyondTable() > 0) {
        context.errors << "orvane-cli: " << link::BeyondTableText(attached) << '\n';
    }
    context.errors.flush();
    return status;
}

}  // namespace orvane::cli
