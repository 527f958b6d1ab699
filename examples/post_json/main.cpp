// A JSON POST with Basic credentials, printing a response header. Usage: post_json URL USER PASS
#include <uOrvane/uOrvane.h>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: post_json URL USER PASSWORD\n";
    return 2;
  }
  TOrvane http(nullptr);
  http.SetRaiseExceptions(false);  // a failure makes StartSync answer False
  http.SetDefaultUi(false);        // refused credentials fail (12017) instead of prompting
  http.SetURL(argv[1]);            // a URL it cannot take raises all the same
  http.SetUserName(argv[2]);
  http.SetPassword(argv[3]);
  http.SetMethod("POST");
  http.RequestHeaders()->Add("Content-Type: application/json");
  http.SetText(R"({"name": "orvane", "major": 4})");
  if (!http.StartSync()) {
    std::cerr << "post_json: " << http.FormatMessage(http.LastError());  // the text ends a line
    return 1;
  }
  std::cout << "Content-Type: " << http.ResponseHeader("Content-Type") << "\n" << http.Text();
  return http.Success() ? 0 : 1;
}
