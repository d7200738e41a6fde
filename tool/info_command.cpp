/*
 * Describes XWD files one after another and prints the result as text or as one JSON array. For
 * each name, describe() reads the summary, and on request the header, into a Description, turning
 * an exception into a message there. A file whose summary cannot be read therefore does not stop
 * those after it, but makes the exit status 1. Text goes out file by file, while JSON entries are
 * collected and printed after the loop.
 */
#include "info_command.h"

#include "xwdhost.h"

#include <nlohmann/json.hpp>

#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

using xwdhost::XwdHeader;
using xwdhost::XwdInfo;

namespace {

// Both printers branch on info alone: when it is empty, error holds the exception's text. header
// is filled only when it was asked for.
struct Description {
    std::string file;
    std::optional<XwdInfo> info;
    std::optional<XwdHeader> header;
    std::string error;
};

Description describe(const xwdhost::FilterLibrary& filter, const std::string& file,
                     bool withHeader) {
    const bool standardInput = xwdhost::namesStandardInput(file);
    Description description{standardInput ? xwdhost::kStandardInputName : file, std::nullopt,
                            std::nullopt, ""};
    try {
        // Declared outside the if so that the input behind path lives until both reads below are
        // done.
        std::unique_ptr<xwdhost::StandardInput> input;
        if (standardInput) {
            input = std::make_unique<xwdhost::StandardInput>(
                filter, xwdhost::StandardInput::Need::XwdHeader);
        }
        const std::string& path = input ? input->path() : file;
        description.info = xwdhost::xwdInfo(filter, path);
        if (withHeader) {
            description.header = xwdhost::readXwdHeader(path);
        }
    } catch (const std::exception& error) {
        description.error = error.what();
    }
    return description;
}

std::string summaryLine(const XwdInfo& info) {
    std::ostringstream line;
    line << xwdhost::generationName(info.generation) << ", " << info.width << " x " << info.height
         << ", " << info.bitsPerPixel << " bits per pixel, " << info.imageSize << " bytes decoded";
    return line.str();
}

void printHeader(const XwdHeader& header) {
    for (const xwdhost::HeaderField& field : header.fields) {
        // Number and name are joined first because setw pads only the next item written: 2 named
        // ZPixmap becomes "2 (ZPixmap)", 11 characters padded to 22 as one column.
        std::ostringstream value;
        value << field.value;
        if (!field.valueName.empty()) {
            value << " (" << field.valueName << ")";
        }
        std::cout << "  " << std::left << std::setw(18) << field.name << std::setw(22)
                  << value.str() << field.meaning << '\n';
    }
    if (header.generation == xwdhost::XwdGeneration::X11) {
        std::cout << "  " << std::left << std::setw(18) << "window_name" << std::setw(22)
                  << ('"' + header.windowName + '"') << "name of the dumped window\n";
    }
}

void printText(const Description& description) {
    if (!description.info) {
        // Failures go to standard error, so in text mode standard output carries descriptions
        // only.
        std::cerr << "xwdconv: " << description.file << ": " << description.error << '\n';
        return;
    }
    std::cout << description.file << ": " << summaryLine(*description.info) << '\n';
    if (description.header) {
        printHeader(*description.header);
    }
}

nlohmann::ordered_json headerJson(const XwdHeader& header) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    // Starts as an object so that it prints as {} rather than null when no field has a named
    // value.
    nlohmann::ordered_json names = nlohmann::ordered_json::object();
    for (const xwdhost::HeaderField& field : header.fields) {
        fields[field.name] = field.value;
        if (!field.valueName.empty()) {
            names[field.name] = field.valueName;
        }
    }
    nlohmann::ordered_json result;
    result["header"] = fields;
    result["header_names"] = names;
    if (header.generation == xwdhost::XwdGeneration::X11) {
        result["window_name"] = header.windowName;
    }
    return result;
}

nlohmann::ordered_json toJson(const Description& description) {
    nlohmann::ordered_json entry;
    entry["file"] = description.file;
    if (!description.info) {
        entry["error"] = description.error;
        return entry;
    }
    const XwdInfo& info = *description.info;
    entry["generation"] = xwdhost::generationName(info.generation);
    entry["width"] = info.width;
    entry["height"] = info.height;
    entry["bits_per_pixel"] = info.bitsPerPixel;
    entry["decoded_size"] = info.imageSize;
    if (description.header) {
        // Merges the header's keys into the entry itself, beside width and height, rather than
        // nesting them.
        entry.update(headerJson(*description.header));
    }
    return entry;
}

} // namespace

int runInfo(const xwdhost::FilterLibrary& filter, const InfoOptions& options) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    int status = 0;
    for (const std::string& file : options.files) {
        const Description description = describe(filter, file, options.header);
        // Once 1, the status stays 1, whatever later files give.
        status = description.info ? status : 1;
        if (options.json) {
            all.push_back(toJson(description));
        } else {
            printText(description);
        }
    }
    if (options.json) {
        std::cout << all.dump(2) << '\n';
    }
    return status;
}
