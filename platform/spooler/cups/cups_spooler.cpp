// The Windows spooler's calls given the same meaning on a CUPS server, so the printing
// code above the seam runs unchanged on Linux:
//   - enumeration: every queue (CUPS-Get-Printers) laid out as level-2 entries,
//   - default printer: the user's default destination (environment, lpoptions, server),
//   - open: the queue must exist (Get-Printer-Attributes); the handle owns a connection,
//   - purge: cancels every job of the queue (Purge-Jobs keeping the job history),
//   - a document: Create-Job, then one raw Send-Document streamed by write(),
//   - failures: a Windows-style code plus CUPS's own text (see last_error.h).
// Every call opens its own connection to the server named by CUPS_SERVER / client.conf;
// nothing is cached between calls.

#include <cups/cups.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spooler/api.h"
#include "spooler/cups/last_error.h"
#include "spooler/cups/printer_status.h"
#include "spooler/level2.h"
#include "spooler/level2_writer.h"
#include "text/utf.h"

namespace spooler {
namespace {

using cups::set_last_failure;

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Message = std::unique_ptr<ipp_t, IppDelete>;

struct DestFree {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Destination = std::unique_ptr<cups_dest_t, DestFree>;

bool ipp_failed(ipp_status_t status) { return status >= IPP_STATUS_REDIRECTION_OTHER_SITE; }

// Records CUPS's last failure (code and text) for the calling thread.
void fail_with_cups_error() {
  const ipp_status_t status = cupsLastError();
  set_last_failure(cups::error_for_ipp_status(status), cupsLastErrorString());
}

std::optional<Connection> connect() {
  Connection http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                               30000, nullptr));
  if (!http) {
    // libcups words the reason ("Host is down", "Connection refused", …); the code says
    // the spooler service cannot be reached, as Windows does when its spooler is stopped.
    const char* reason = cupsLastErrorString();
    set_last_failure(error::rpc_server_unavailable,
                     reason != nullptr && *reason != '\0' ? reason : std::strerror(errno));
    return std::nullopt;
  }
  return http;
}

std::u16string utf16(const char* utf8) { return text::utf8_to_utf16(utf8 ? utf8 : ""); }

const char* text_value(ipp_attribute_t* attribute) {
  return attribute != nullptr ? ippGetString(attribute, 0, nullptr) : nullptr;
}

std::optional<std::u16string> optional_text(ipp_attribute_t* attribute) {
  const char* value = text_value(attribute);
  if (value == nullptr) return std::nullopt;
  return utf16(value);
}

// One printer group of a CUPS-Get-Printers response; leaves `attribute` past its end.
PrinterRecordSource printer_from_group(ipp_t* response, ipp_attribute_t*& attribute) {
  ipp_attribute_t* name = nullptr;
  ipp_attribute_t* info = nullptr;
  ipp_attribute_t* location = nullptr;
  ipp_attribute_t* device_uri = nullptr;
  ipp_attribute_t* make_and_model = nullptr;
  int state = cups::PRINTER_STATE_IDLE;
  std::vector<std::string_view> reasons;
  std::uint32_t jobs = 0;
  for (; attribute != nullptr && ippGetGroupTag(attribute) == IPP_TAG_PRINTER;
       attribute = ippNextAttribute(response)) {
    const std::string_view attribute_name = ippGetName(attribute);
    if (attribute_name == "printer-name") {
      name = attribute;
    } else if (attribute_name == "printer-info") {
      info = attribute;
    } else if (attribute_name == "printer-location") {
      location = attribute;
    } else if (attribute_name == "device-uri") {
      device_uri = attribute;
    } else if (attribute_name == "printer-make-and-model") {
      make_and_model = attribute;
    } else if (attribute_name == "printer-state") {
      state = ippGetInteger(attribute, 0);
    } else if (attribute_name == "printer-state-reasons") {
      for (int i = 0; i < ippGetCount(attribute); ++i) {
        if (const char* reason = ippGetString(attribute, i, nullptr)) reasons.emplace_back(reason);
      }
    } else if (attribute_name == "queued-job-count") {
      const int count = ippGetInteger(attribute, 0);
      jobs = count > 0 ? static_cast<std::uint32_t>(count) : 0;
    }
  }
  return PrinterRecordSource{
      .printer_name = optional_text(name),
      .comment = optional_text(info),
      .location = optional_text(location),
      .port_name = optional_text(device_uri),
      .driver_name = optional_text(make_and_model),
      .status = cups::printer_status_bits(state, reasons),
      .jobs = jobs,
  };
}

// Every queue of the server, in the server's order; nullopt (last failure set) when the
// server cannot tell.
std::optional<std::vector<PrinterRecordSource>> list_queues() {
  auto http = connect();
  if (!http) return std::nullopt;
  static const char* const requested[] = {
      "printer-name",           "printer-info",  "printer-location",      "device-uri",
      "printer-make-and-model", "printer-state", "printer-state-reasons", "queued-job-count",
  };
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(requested)), nullptr, requested);
  Message response(cupsDoRequest(http->get(), request, "/"));
  const ipp_status_t status = cupsLastError();
  // A server without queues answers "not found": an empty list, not a failure.
  if (status == IPP_STATUS_ERROR_NOT_FOUND) return std::vector<PrinterRecordSource>{};
  if (!response || ipp_failed(status)) {
    fail_with_cups_error();
    return std::nullopt;
  }
  std::vector<PrinterRecordSource> printers;
  ipp_attribute_t* attribute = ippFirstAttribute(response.get());
  while (attribute != nullptr) {
    if (ippGetGroupTag(attribute) != IPP_TAG_PRINTER) {
      attribute = ippNextAttribute(response.get());
      continue;
    }
    printers.push_back(printer_from_group(response.get(), attribute));
  }
  return printers;
}

// An open queue: the caller holds it through a spooler::Handle from open_printer() until
// close_printer() deletes it. A job created and never finished is cancelled then, so no
// half-sent document stays queued.
struct OpenQueue {
  std::string name;
  Connection http;
  int job_id = 0;
  std::string document_name;
  bool document_started = false;
  bool job_closed = false;

  OpenQueue(std::string queue, Connection connection)
      : name(std::move(queue)), http(std::move(connection)) {}
  OpenQueue(const OpenQueue&) = delete;
  OpenQueue& operator=(const OpenQueue&) = delete;
  ~OpenQueue() {
    if (job_id != 0 && !job_closed) cupsCancelJob2(http.get(), name.c_str(), job_id, 0);
  }
};

OpenQueue* queue_of(Handle handle) {
  if (handle == nullptr) set_last_failure(error::invalid_handle, "The handle is invalid.");
  return static_cast<OpenQueue*>(handle);
}

// The queue's job, or null with the last failure set when no document was started.
OpenQueue* job_of(Handle handle) {
  OpenQueue* queue = queue_of(handle);
  if (queue != nullptr && (queue->job_id == 0 || queue->job_closed)) {
    set_last_failure(cups::ERROR_INVALID_PRINTER_STATE, "No document has been started.");
    return nullptr;
  }
  return queue;
}

bool is_raw(std::u16string_view data_type) {
  if (data_type.size() != 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    const char16_t c = data_type[i];
    const char16_t upper = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    if (upper != u"RAW"[i]) return false;
  }
  return true;
}

class CupsSpooler final : public Api {
 public:
  bool enum_printers(std::byte* buffer, std::uint32_t size, std::uint32_t& needed,
                     std::uint32_t& returned) override {
    needed = 0;
    returned = 0;
    auto printers = list_queues();
    if (!printers) return false;
    if (!write_level2(*printers, buffer, size, needed, returned)) {
      set_last_failure(error::insufficient_buffer,
                       "The buffer is too small for the list of printers.");
      return false;
    }
    return true;
  }

  bool get_default_printer(char16_t* buffer, std::uint32_t& size) override {
    auto http = connect();
    if (!http) return false;
    Destination dest(cupsGetNamedDest(http->get(), nullptr, nullptr));
    if (!dest) {
      set_last_failure(error::file_not_found, cupsLastErrorString());
      return false;
    }
    const std::u16string name = utf16(dest->name);
    const auto units = static_cast<std::uint32_t>(name.size() + 1);
    if (buffer == nullptr || size < units) {
      size = units;
      set_last_failure(error::insufficient_buffer, "The buffer is too small for the name.");
      return false;
    }
    std::memcpy(buffer, name.c_str(), units * sizeof(char16_t));
    size = units;
    return true;
  }

  bool open_printer(const char16_t* name, Handle& handle) override {
    handle = nullptr;
    auto queue_name = text::utf16_to_utf8(name != nullptr ? name : u"");
    auto http = connect();
    if (!http) return false;
    // A name that is not well-formed UTF-16 names no queue; asking the server with the
    // lenient spelling lets it answer in its own words.
    const std::string asked =
        queue_name ? std::move(queue_name).value() : text::utf16_to_utf8_lenient(name);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", asked.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    Message response(cupsDoRequest(http->get(), request, "/"));
    if (!response || ipp_failed(cupsLastError())) {
      fail_with_cups_error();
      return false;
    }
    if (!queue_name) {
      set_last_failure(error::invalid_printer_name, "The printer name is not valid UTF-16.");
      return false;
    }
    handle = new OpenQueue(asked, std::move(*http));
    return true;
  }

  bool purge(Handle handle) override {
    OpenQueue* queue = queue_of(handle);
    if (queue == nullptr) return false;
    if (ipp_failed(cupsCancelJob2(queue->http.get(), queue->name.c_str(), CUPS_JOBID_ALL, 0))) {
      fail_with_cups_error();
      return false;
    }
    return true;
  }

  std::uint32_t start_doc(Handle handle, const char16_t* document_name,
                          const char16_t* data_type) override {
    OpenQueue* queue = queue_of(handle);
    if (queue == nullptr) return 0;
    if (queue->job_id != 0 && !queue->job_closed) {
      set_last_failure(cups::ERROR_INVALID_PRINTER_STATE, "A document is already started.");
      return 0;
    }
    // Only bytes for the printer's own language are ever sent: CUPS must not filter them.
    if (data_type == nullptr || !is_raw(data_type)) {
      set_last_failure(cups::ERROR_INVALID_DATATYPE, "Only RAW documents can be printed.");
      return 0;
    }
    queue->document_name =
        text::utf16_to_utf8_lenient(document_name != nullptr ? document_name : u"");
    const int job_id = cupsCreateJob(queue->http.get(), queue->name.c_str(),
                                     queue->document_name.c_str(), 0, nullptr);
    if (job_id <= 0) {
      fail_with_cups_error();
      return 0;
    }
    queue->job_id = job_id;
    queue->document_started = false;
    queue->job_closed = false;
    return static_cast<std::uint32_t>(job_id);
  }

  bool start_page(Handle handle) override { return job_of(handle) != nullptr; }
  bool end_page(Handle handle) override { return job_of(handle) != nullptr; }

  bool write(Handle handle, const void* data, std::uint32_t size, std::uint32_t& written) override {
    written = 0;
    OpenQueue* queue = job_of(handle);
    if (queue == nullptr) return false;
    if (!queue->document_started) {
      // One document for the whole job, streamed: later writes append to it.
      if (cupsStartDocument(queue->http.get(), queue->name.c_str(), queue->job_id,
                            queue->document_name.c_str(), CUPS_FORMAT_RAW,
                            1) != HTTP_STATUS_CONTINUE) {
        fail_with_cups_error();
        return false;
      }
      queue->document_started = true;
    }
    if (size == 0) return true;
    if (cupsWriteRequestData(queue->http.get(), static_cast<const char*>(data), size) !=
        HTTP_STATUS_CONTINUE) {
      const char* reason = cupsLastErrorString();
      set_last_failure(error::write_fault, reason != nullptr && *reason != '\0'
                                               ? reason
                                               : "The data could not be sent to the server.");
      return false;
    }
    written = size;
    return true;
  }

  bool end_doc(Handle handle) override {
    OpenQueue* queue = job_of(handle);
    if (queue == nullptr) return false;
    queue->job_closed = true;
    if (!queue->document_started) {
      // A job without data would print nothing: withdraw it instead of leaving it open.
      cupsCancelJob2(queue->http.get(), queue->name.c_str(), queue->job_id, 0);
      return true;
    }
    if (ipp_failed(cupsFinishDocument(queue->http.get(), queue->name.c_str()))) {
      fail_with_cups_error();
      return false;
    }
    return true;
  }

  bool close_printer(Handle handle) override {
    OpenQueue* queue = queue_of(handle);
    if (queue == nullptr) return false;
    delete queue;
    return true;
  }

  std::uint32_t last_error() override { return cups::last_failure_code(); }

  MessageLookup format_message(std::uint32_t id, MessageTable /*table*/) override {
    // CUPS has one source of texts for every failure: the one it gave at the time.
    return cups::last_failure_message(id);
  }
};

}  // namespace

Api& system_spooler() {
  // Holds no state (the last error is per thread): one instance serves every thread.
  static CupsSpooler spooler;
  return spooler;
}

}  // namespace spooler
