#include "spooler/winspool/fake_calls.h"

#include <algorithm>
#include <string_view>


namespace spooler::winspool {
namespace {

// Windows's answer when a message id is not in the table.
constexpr std::uint32_t message_not_found = 317;

FakeCalls::Call with_handle(FakeCalls::Step step, Handle handle) {
  FakeCalls::Call call{step};
  call.handle = handle;
  return call;
}

MessageLookup failed_lookup(std::uint32_t error) {
  MessageLookup lookup;
  lookup.lookup_error = error;
  return lookup;
}

}  // namespace

void FakeCalls::add_printer(std::u16string name, std::uint32_t status, std::uint32_t jobs,
                              std::u16string port, std::u16string driver) {
  PrinterRecordSource printer;
  printer.printer_name = std::move(name);
  printer.comment = u"";
  printer.location = u"";
  printer.port_name = std::move(port);
  printer.driver_name = std::move(driver);
  printer.status = status;
  printer.jobs = jobs;
  printers_.push_back(std::move(printer));
}

void FakeCalls::set_default_printer(std::u16string name, bool terminated) {
  default_printer_ = std::move(name);
  default_terminated_ = terminated;
}

void FakeCalls::set_message(MessageTable table, std::uint32_t id, std::u16string text) {
  messages_[{table, id}] = std::move(text);
}

void FakeCalls::fail(Step step, std::uint32_t last_error) { failures_[step] = last_error; }

bool FakeCalls::record(Call call) {
  const auto failure = failures_.find(call.step);
  call.ok = failure == failures_.end();
  calls_.push_back(std::move(call));
  if (failure != failures_.end()) return fail_with(failure->second);
  return true;
}

bool FakeCalls::fail_with(std::uint32_t error) {
  last_error_ = error;
  calls_.back().ok = false;
  return false;
}

PrinterRecordSource* FakeCalls::printer_of(Handle handle) {
  const auto it = open_.find(handle);
  if (it == open_.end()) {
    last_error_ = error::invalid_handle;
    return nullptr;
  }
  return &printers_[it->second];
}

bool FakeCalls::enum_printers(std::byte* buffer, std::uint32_t size, std::uint32_t& needed,
                                std::uint32_t& returned) {
  const Step step = buffer == nullptr ? Step::enum_size_query : Step::enum_fill;
  Call call{step};
  call.buffer = buffer;
  call.size = size;
  if (!record(std::move(call))) {
    needed = 0;
    returned = 0;
    return false;
  }
  if (!write_level2(printers_, buffer, size, needed, returned)) {
    if (step == Step::enum_size_query && reported_needed_) needed = *reported_needed_;
    return fail_with(error::insufficient_buffer);
  }
  return true;
}

bool FakeCalls::get_default_printer(char16_t* buffer, std::uint32_t& size) {
  const Step step = buffer == nullptr ? Step::default_size_query : Step::default_name;
  Call call{step};
  call.buffer = buffer;
  call.size = size;
  if (!record(std::move(call))) return false;
  if (!default_printer_) return fail_with(error::file_not_found);
  const auto units =
      static_cast<std::uint32_t>(default_printer_->size() + (default_terminated_ ? 1 : 0));
  if (buffer == nullptr || size < units) {
    size = units;
    return fail_with(error::insufficient_buffer);
  }
  std::copy(default_printer_->begin(), default_printer_->end(), buffer);
  if (default_terminated_) buffer[default_printer_->size()] = u'\0';
  size = units;
  return true;
}

bool FakeCalls::open_printer(const char16_t* name, Handle& handle) {
  const std::u16string_view wanted(name);
  Call call{Step::open};
  call.name = std::u16string(wanted);
  if (!record(std::move(call))) return false;
  const auto found = std::find_if(printers_.begin(), printers_.end(), [&](const auto& printer) {
    return printer.printer_name && std::u16string_view(*printer.printer_name) == wanted;
  });
  if (found == printers_.end()) return fail_with(error::invalid_printer_name);
  handle = reinterpret_cast<Handle>(next_handle_);
  next_handle_ += 0x10;
  calls_.back().handle = handle;
  open_[handle] = static_cast<std::size_t>(found - printers_.begin());
  ++opened_;
  return true;
}

bool FakeCalls::purge(Handle handle) {
  if (!record(with_handle(Step::purge, handle))) return false;
  auto* printer = printer_of(handle);
  if (printer == nullptr) return fail_with(error::invalid_handle);
  printer->jobs = 0;
  return true;
}

std::uint32_t FakeCalls::start_doc(Handle handle, const char16_t* document_name,
                                     const char16_t* data_type) {
  Call call{Step::start_doc};
  call.handle = handle;
  if (document_name != nullptr) call.name = document_name;
  if (data_type != nullptr) call.data_type = std::u16string(data_type);
  if (!record(std::move(call))) return 0;
  auto* printer = printer_of(handle);
  if (printer == nullptr) return fail_with(error::invalid_handle);
  ++printer->jobs;
  return next_job_++;
}

bool FakeCalls::start_page(Handle handle) {
  if (!record(with_handle(Step::start_page, handle))) return false;
  return printer_of(handle) != nullptr || fail_with(error::invalid_handle);
}

bool FakeCalls::write(Handle handle, const void* data, std::uint32_t size,
                        std::uint32_t& written) {
  Call call{Step::write};
  call.handle = handle;
  call.buffer = data;
  call.size = size;
  if (!record(std::move(call))) return false;
  if (printer_of(handle) == nullptr) return fail_with(error::invalid_handle);
  const std::uint32_t taken = short_write_ ? std::min(*short_write_, size) : size;
  if (keep_written_) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    written_.insert(written_.end(), bytes, bytes + taken);
  }
  written = taken;
  return true;
}

bool FakeCalls::end_page(Handle handle) {
  if (!record(with_handle(Step::end_page, handle))) return false;
  return printer_of(handle) != nullptr || fail_with(error::invalid_handle);
}

bool FakeCalls::end_doc(Handle handle) {
  if (!record(with_handle(Step::end_doc, handle))) return false;
  return printer_of(handle) != nullptr || fail_with(error::invalid_handle);
}

bool FakeCalls::close_printer(Handle handle) {
  const bool was_open = open_.erase(handle) == 1;
  if (!record(with_handle(Step::close, handle))) return false;
  return was_open || fail_with(error::invalid_handle);
}

MessageLookup FakeCalls::format_message(std::uint32_t id, MessageTable table) {
  const auto failure = failures_.find(Step::format_message);
  Call call{Step::format_message};
  call.message_id = id;
  call.table = table;
  calls_.push_back(std::move(call));
  if (failure != failures_.end()) return failed_lookup(failure->second);
  const auto message = messages_.find({table, id});
  if (message == messages_.end()) return failed_lookup(message_not_found);
  calls_.back().ok = true;
  MessageLookup found;
  found.found = true;
  found.text = message->second;
  return found;
}

}  // namespace spooler::winspool
