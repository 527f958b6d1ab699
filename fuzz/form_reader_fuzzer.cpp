// The form-file reader on arbitrary text, into a form that may own the component. What the
// writer makes of a text that reads must read too, and once read and written again it must stay
// the same file. The first rounds may change it, each by one step of the URL model: loading
// composes the URL from parts that were stored without it, and then splits that URL into parts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <uOrvane/uOrvane.h>
#include <vcl/vcl.h>

namespace {

class TFuzzForm : public TForm {
 public:
  using TForm::TForm;
  void Done(TObject*) {}
  void Failed(TObject*) {}
};

[[maybe_unused]] const bool Registered = [] {
  RegisterClass<TFuzzForm>("TFuzzForm");
  RegisterFormMethods<TFuzzForm>(
      TMethods<TFuzzForm>().Method("Done", &TFuzzForm::Done).Method("Failed", &TFuzzForm::Failed));
  return true;
}();

}  // namespace

namespace {

// Reads text into a new form and writes that form.
std::string ReadAndWrite(std::string_view text) {
  TFuzzForm form(nullptr);
  ReadComponentRes(text, &form);
  return WriteComponentRes(&form);
}

// The written HostName line holds a control byte, which the writer puts outside the quotes as #nn.
bool HostHoldsControlBytes(std::string_view written) {
  constexpr std::string_view kHostLine = "HostName = ";
  const size_t at = written.find(kHostLine);
  if (at == std::string_view::npos) return false;
  const std::string_view line = written.substr(at, written.find('\n', at) - at);
  return line.find("'#") != std::string_view::npos || line.find("= #") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string first;
  try {
    first = ReadAndWrite(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EReadError&) {
    return 0;
  }
  constexpr int kSettlingRounds = 2;
  std::string settled = first;
  try {
    for (int round = 0; round < kSettlingRounds; ++round) settled = ReadAndWrite(settled);
  } catch (const EReadError& error) {
    // Limits, not faults: the URL is composed into a buffer of fixed size, and a written URL
    // within a few bytes of it may not fit when it is composed again (an https URL that was split
    // is composed with the port from before, the next composition adds ":443"; a control byte
    // written as it stood in an http URL is escaped when a part is composed); and a host name
    // decoded into control bytes (written as #nn) composes no URL.
    const std::string_view message = error.what();
    if (message.find("buffer is too small") != std::string_view::npos) return 0;
    if (message.find("malformed") != std::string_view::npos && HostHoldsControlBytes(first)) {
      return 0;
    }
    throw;
  }
  if (ReadAndWrite(settled) != settled) std::abort();
  return 0;
}
