// The seam on a CUPS server, so the printing code above it runs unchanged on Linux:
//   - printers: every queue (CUPS-Get-Printers), its state and reasons read as status bits
//     (printer_status.h),
//   - default printer: the user's default destination (environment, lpoptions, server),
//   - open: the queue must exist (Get-Printer-Attributes); the printer owns a connection,
//   - purge: cancels every job of the queue (Purge-Jobs keeping the job history),
//   - a job: Create-Job, then one raw Send-Document streamed by write(),
//   - failures: CUPS's own reason and IPP status (failure.h).
// Every call opens its own connection to the server named by CUPS_SERVER / client.conf;
// nothing is cached between calls.

#include <cups/cups.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spooler/api.h"
#include "spooler/cups/failure.h"
#include "spooler/cups/printer_status.h"
#include "text/utf.h"

namespace spooler {
namespace {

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

// The calling thread's last CUPS failure: libcups keeps it per thread.
Failure last_failure() { return cups::failure(cupsLastError(), cupsLastErrorString()); }

template <class T>
Outcome<T> failed() {
  return base::Err{last_failure()};
}

// libcups words the reason of a connection that cannot be made ("Host is down",
// "Connection refused", …) with the service-unavailable status.
Outcome<Connection> connect() {
  Connection http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                               30000, nullptr));
  if (!http) return failed<Connection>();
  return http;
}

// IPP texts are UTF-8; whatever is not well formed in one becomes U+FFFD.
std::string well_formed(std::string_view utf8) {
  std::string text;
  text.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) text::append_utf8(text, text::decode_utf8(utf8, at));
  return text;
}

std::string text_of(ipp_attribute_t* attribute) {
  const char* value = attribute != nullptr ? ippGetString(attribute, 0, nullptr) : nullptr;
  return value != nullptr ? well_formed(value) : std::string();
}

// One printer group of a CUPS-Get-Printers response; leaves `attribute` past its end.
Printer printer_from_group(ipp_t* response, ipp_attribute_t*& attribute) {
  Printer printer;
  int state = cups::PRINTER_STATE_IDLE;
  std::vector<std::string_view> reasons;
  for (; attribute != nullptr && ippGetGroupTag(attribute) == IPP_TAG_PRINTER;
       attribute = ippNextAttribute(response)) {
    const std::string_view attribute_name = ippGetName(attribute);
    if (attribute_name == "printer-name") {
      printer.name = text_of(attribute);
    } else if (attribute_name == "printer-info") {
      printer.comment = text_of(attribute);
    } else if (attribute_name == "printer-location") {
      printer.location = text_of(attribute);
    } else if (attribute_name == "device-uri") {
      printer.port = text_of(attribute);
    } else if (attribute_name == "printer-make-and-model") {
      printer.driver = text_of(attribute);
    } else if (attribute_name == "printer-state") {
      state = ippGetInteger(attribute, 0);
    } else if (attribute_name == "printer-state-reasons") {
      for (int i = 0; i < ippGetCount(attribute); ++i) {
        if (const char* reason = ippGetString(attribute, i, nullptr)) reasons.emplace_back(reason);
      }
    } else if (attribute_name == "queued-job-count") {
      const int count = ippGetInteger(attribute, 0);
      printer.job_count = count > 0 ? static_cast<std::uint32_t>(count) : 0;
    }
  }
  printer.status_bits = cups::printer_status_bits(state, reasons);
  return printer;
}

// A job of the queue `queue` on the printer's connection: Create-Job is done, the document
// starts with the first write. Ending it finishes the document, or withdraws a job that
// received nothing: a job without data would print nothing.
class CupsJob final : public Job {
 public:
  CupsJob(http_t* http, const std::string& queue, int id, std::string document_name)
      : http_(http), queue_(queue), id_(id), document_name_(std::move(document_name)) {}
  CupsJob(const CupsJob&) = delete;
  CupsJob& operator=(const CupsJob&) = delete;
  ~CupsJob() override {
    if (document_started_) {
      (void)cupsFinishDocument(http_, queue_.c_str());
    } else {
      (void)cupsCancelJob2(http_, queue_.c_str(), id_, 0);
    }
  }

  // CUPS has no pages of its own: the document is the page.
  Outcome<void> start_page() override { return {}; }

  Outcome<std::uint32_t> write(std::span<const std::uint8_t> bytes) override {
    if (!document_started_) {
      // One document for the whole job, streamed: later writes append to it.
      if (cupsStartDocument(http_, queue_.c_str(), id_, document_name_.c_str(), CUPS_FORMAT_RAW,
                            1) != HTTP_STATUS_CONTINUE) {
        return failed<std::uint32_t>();
      }
      document_started_ = true;
    }
    if (bytes.empty()) return std::uint32_t{0};
    if (cupsWriteRequestData(http_, reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
        HTTP_STATUS_CONTINUE) {
      // The connection's own error when libcups recorded nothing for the request.
      const char* reason = cupsLastErrorString();
      return base::Err{cups::failure(cupsLastError(), reason != nullptr && *reason != '\0'
                                                          ? reason
                                                          : std::strerror(httpError(http_)))};
    }
    return static_cast<std::uint32_t>(bytes.size());
  }

 private:
  http_t* http_;
  const std::string& queue_;
  int id_;
  std::string document_name_;
  bool document_started_ = false;
};

class CupsPrinter final : public OpenPrinter {
 public:
  CupsPrinter(std::string queue, Connection http) : queue_(std::move(queue)), http_(std::move(http)) {}

  Outcome<void> purge() override {
    if (ipp_failed(cupsCancelJob2(http_.get(), queue_.c_str(), CUPS_JOBID_ALL, 0))) {
      return base::Err{last_failure()};
    }
    return {};
  }

  Outcome<std::unique_ptr<Job>> start_job(std::string_view document_name) override {
    std::string name = well_formed(document_name);
    const int id = cupsCreateJob(http_.get(), queue_.c_str(), name.c_str(), 0, nullptr);
    if (id <= 0) return failed<std::unique_ptr<Job>>();
    return std::unique_ptr<Job>(std::make_unique<CupsJob>(http_.get(), queue_, id, std::move(name)));
  }

 private:
  std::string queue_;
  Connection http_;
};

class CupsSpooler final : public Api {
 public:
  Outcome<std::vector<Printer>> printers() override {
    auto http = connect();
    if (!http) return base::Err{std::move(http).error()};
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
    if (status == IPP_STATUS_ERROR_NOT_FOUND) return std::vector<Printer>{};
    if (!response || ipp_failed(status)) return failed<std::vector<Printer>>();
    std::vector<Printer> printers;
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

  std::optional<std::string> default_printer() override {
    auto http = connect();
    if (!http) return std::nullopt;
    Destination dest(cupsGetNamedDest(http->get(), nullptr, nullptr));
    if (!dest) return std::nullopt;
    return well_formed(dest->name);
  }

  Outcome<std::unique_ptr<OpenPrinter>> open_printer(std::string_view name) override {
    auto http = connect();
    if (!http) return base::Err{std::move(http).error()};
    std::string queue = well_formed(name);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", queue.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    Message response(cupsDoRequest(http->get(), request, "/"));
    if (!response || ipp_failed(cupsLastError())) return failed<std::unique_ptr<OpenPrinter>>();
    return std::unique_ptr<OpenPrinter>(
        std::make_unique<CupsPrinter>(std::move(queue), std::move(*http)));
  }
};

}  // namespace

Api& system_spooler() {
  // Holds no state (libcups keeps its last error per thread): one instance serves every
  // thread.
  static CupsSpooler spooler;
  return spooler;
}

}  // namespace spooler
