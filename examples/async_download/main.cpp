// An asynchronous download: Start returns at once, the main thread (the owner thread) runs its
// message loop, and every event, the progress handler included, runs there.
// Usage: async_download URL FILE
#include <fstream>
#include <iostream>

#include <uOrvane/uOrvane.h>
#include <vcl/application.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: async_download URL FILE\n";
    return 2;
  }
  std::ofstream file(argv[2], std::ios::binary);
  if (!file) {
    std::cerr << "async_download: cannot open " << argv[2] << "\n";
    return 1;
  }

  TForm form(nullptr);              // the thread that creates the form is the owner thread
  auto* http = new TOrvane(&form);  // SynchronizeEvents is on: events run on this thread
  const DWORD owner = GetCurrentThreadId();

  // Each chunk is appended to ResponseBody at ChunkPosition; write it out as it arrives.
  http->SetOnDataAvailable(TNotifyEvent([&](TObject*) {
    const auto* bytes = static_cast<const char*>(http->ResponseBody()->Memory());
    file.write(bytes + http->ChunkPosition(), http->ChunkSize());
    std::cerr << "\rreceived " << http->BodySize() << " bytes"
              << (GetCurrentThreadId() == owner ? " (owner thread)" : " (other thread!)");
  }));
  http->SetOnRequestComplete(TNotifyEvent([&](TObject*) {
    std::cerr << "\ndone: status " << http->StatusCode() << "\n";
    Application->Terminate();
  }));
  http->SetOnError(TNotifyEvent([&](TObject*) {
    std::cerr << "\nasync_download: error " << http->LastError() << ": "
              << http->FormatMessage(http->LastError());
    Application->Terminate();
  }));

  try {
    http->SetURL(argv[1]);  // a URL it cannot take raises
    http->Start(false);     // sent; LastError is 997 (pending) and a worker reads the response
  } catch (const EInetError&) {
    return 1;  // OnError has reported it
  } catch (const Exception& e) {
    std::cerr << "async_download: " << e.Message() << "\n";  // "Invalid protocol"
    return 1;
  }
  Application->Run();  // until a handler calls Terminate
  file.close();
  return file && http->LastError() == 0 && http->Success() ? 0 : 1;
}
