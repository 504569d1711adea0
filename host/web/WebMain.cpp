// The web front end's entry points: the page's script calls kit_run (an
// asynchronous call: the run gives the page its turns through Asyncify and
// resolves when the program ends or is stopped), and the run reaches the
// page through the functions below, which call the page script's
// Module.kitPage (page.js).
#include <emscripten.h>

#include <string>
#include <string_view>

#include "../pcsim/Script.h"
#include "WebPage.h"
#include "WebSession.h"

namespace {

// clang-format off
EM_JS(int, page_next_key, (char* code, int size, double* time_ms), {
  const event = Module.kitPage.nextKey();
  if (!event) return -1;
  stringToUTF8(event.code, code, size);
  HEAPF64[time_ms >> 3] = event.time;
  return (event.down ? 1 : 0) | (event.repeat ? 2 : 0);
});
EM_JS(int, page_stop_requested, (), { return Module.kitPage.stopRequested ? 1 : 0; });
EM_ASYNC_JS(void, page_yield, (double duration_ms), {
  await Module.kitPage.yieldFor(duration_ms);
});
EM_JS(void, page_show, (const char* update), { Module.kitPage.show(UTF8ToString(update)); });
// clang-format on

class BrowserPage final : public host::Page {
 public:
  double NowMs() override { return emscripten_get_now(); }
  bool NextKeyEvent(host::PageKeyEvent& event) override {
    char code[64];
    double time_ms = 0;
    const int kind = page_next_key(code, sizeof code, &time_ms);
    if (kind < 0) return false;
    event.code = code;
    event.down = (kind & 1) != 0;
    event.repeat = (kind & 2) != 0;
    event.time_ms = time_ms;
    return true;
  }
  bool StopRequested() override { return page_stop_requested() != 0; }
  void Yield(double duration_ms) override { page_yield(duration_ms); }
  void Show(std::string_view update) override { page_show(std::string(update).c_str()); }
};

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int kit_run(const char* program, const char* arguments,
                                            const char* setup, int traffic) {
  BrowserPage page;
  host::WebRunRequest request;
  request.program = program;
  for (const std::string_view word : host::SplitWords(arguments)) {
    request.arguments.emplace_back(word);
  }
  request.setup = setup;
  request.traffic = traffic != 0;
  return host::RunOnPage(request, page);
}
