#include "spooler/fake_spooler.h"

#include <algorithm>
#include <utility>

namespace spooler {

// A job on an opened printer: counts itself a job of that printer's queue.
class FakeSpooler::StartedJob final : public Job {
 public:
  StartedJob(FakeSpooler& fake, std::size_t printer) : fake_(fake), printer_(printer) {
    ++fake_.open_jobs_;
  }
  StartedJob(const StartedJob&) = delete;
  StartedJob& operator=(const StartedJob&) = delete;
  ~StartedJob() override {
    Call call{Step::end_job};
    call.printer = printer_;
    (void)fake_.record(std::move(call));
    --fake_.open_jobs_;
  }

  Outcome<void> start_page() override {
    Call call{Step::start_page};
    call.printer = printer_;
    if (const Failure* failure = fake_.record(std::move(call))) return base::Err{*failure};
    return {};
  }

  Outcome<std::uint32_t> write(std::span<const std::uint8_t> bytes) override {
    Call call{Step::write};
    call.printer = printer_;
    call.buffer = bytes.data();
    call.size = bytes.size();
    if (const Failure* failure = fake_.record(std::move(call))) return base::Err{*failure};
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const std::uint32_t taken = fake_.short_write_ ? std::min(*fake_.short_write_, size) : size;
    if (fake_.keep_written_) {
      fake_.written_.insert(fake_.written_.end(), bytes.begin(), bytes.begin() + taken);
    }
    return taken;
  }

 private:
  FakeSpooler& fake_;
  std::size_t printer_;
};

// One opening of a listed printer (by its index in the list).
class FakeSpooler::Opened final : public OpenPrinter {
 public:
  Opened(FakeSpooler& fake, std::size_t opening, std::size_t index)
      : fake_(fake), opening_(opening), index_(index) {
    ++fake_.open_printers_;
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  ~Opened() override {
    Call call{Step::close};
    call.printer = opening_;
    (void)fake_.record(std::move(call));
    --fake_.open_printers_;
  }

  Outcome<void> purge() override {
    Call call{Step::purge};
    call.printer = opening_;
    if (const Failure* failure = fake_.record(std::move(call))) return base::Err{*failure};
    fake_.listed_[index_].job_count = 0;
    return {};
  }

  Outcome<std::unique_ptr<Job>> start_job(std::string_view document_name) override {
    Call call{Step::start_job};
    call.printer = opening_;
    call.name = std::string(document_name);
    if (const Failure* failure = fake_.record(std::move(call))) return base::Err{*failure};
    ++fake_.listed_[index_].job_count;
    return std::unique_ptr<Job>(std::make_unique<StartedJob>(fake_, opening_));
  }

 private:
  FakeSpooler& fake_;
  std::size_t opening_;
  std::size_t index_;
};

void FakeSpooler::add_printer(std::string name, std::uint32_t status_bits, std::uint32_t job_count,
                              std::string port, std::string driver) {
  listed_.push_back({
      .name = std::move(name),
      .comment = "",
      .location = "",
      .port = std::move(port),
      .driver = std::move(driver),
      .status_bits = status_bits,
      .job_count = job_count,
  });
}

const Failure* FakeSpooler::record(Call call) {
  const auto failure = failures_.find(call.step);
  call.ok = failure == failures_.end();
  calls_.push_back(std::move(call));
  return failure == failures_.end() ? nullptr : &failure->second;
}

Outcome<std::vector<Printer>> FakeSpooler::printers() {
  if (const Failure* failure = record(Call{Step::printers})) return base::Err{*failure};
  return listed_;
}

std::optional<std::string> FakeSpooler::default_printer() {
  if (record(Call{Step::default_printer}) != nullptr) return std::nullopt;
  return default_;
}

Outcome<std::unique_ptr<OpenPrinter>> FakeSpooler::open_printer(std::string_view name) {
  Call call{Step::open};
  call.name = std::string(name);
  call.printer = printers_opened_ + 1;
  if (const Failure* failure = record(std::move(call))) return base::Err{*failure};
  const auto found = std::find_if(listed_.begin(), listed_.end(),
                                  [&](const Printer& printer) { return printer.name == name; });
  if (found == listed_.end()) {
    calls_.back().ok = false;
    return base::Err{UNKNOWN_PRINTER};
  }
  ++printers_opened_;
  return std::unique_ptr<OpenPrinter>(std::make_unique<Opened>(
      *this, printers_opened_, static_cast<std::size_t>(found - listed_.begin())));
}

}  // namespace spooler
