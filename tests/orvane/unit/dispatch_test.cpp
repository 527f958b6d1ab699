// Each status of the library reaches exactly its own event.
#include <gtest/gtest.h>

#include <iterator>

#include "test_support.h"
#include "uOrvane/internals.h"

namespace {

using orvane_test::TCountingHandler;

struct DispatchCase {
  DWORD status;
  void (TOrvane::*assign)(TNotifyEvent);
};

const DispatchCase kDispatchCases[] = {
    {INTERNET_STATUS_RESOLVING_NAME, &TOrvane::SetOnResolvingName},
    {INTERNET_STATUS_NAME_RESOLVED, &TOrvane::SetOnNameResolved},
    {INTERNET_STATUS_CONNECTING_TO_SERVER, &TOrvane::SetOnConnectingToServer},
    {INTERNET_STATUS_CONNECTED_TO_SERVER, &TOrvane::SetOnConnectedToServer},
    {INTERNET_STATUS_SENDING_REQUEST, &TOrvane::SetOnSendingRequest},
    {INTERNET_STATUS_REQUEST_SENT, &TOrvane::SetOnRequestSent},
    {INTERNET_STATUS_RECEIVING_RESPONSE, &TOrvane::SetOnReceivingResponse},
    {INTERNET_STATUS_RESPONSE_RECEIVED, &TOrvane::SetOnResponseReceived},
    {INTERNET_STATUS_CLOSING_CONNECTION, &TOrvane::SetOnClosingConnection},
    {INTERNET_STATUS_CONNECTION_CLOSED, &TOrvane::SetOnConnectionClosed},
    {INTERNET_STATUS_REDIRECT, &TOrvane::SetOnRedirect},
    {INTERNET_STATUS_INTERMEDIATE_RESPONSE, &TOrvane::SetOnIntermediateResponse},
    {INTERNET_STATUS_STATE_CHANGE, &TOrvane::SetOnStateChange},
};

TEST(OrvaneDispatch, EachStatusFiresItsOwnEventOnly) {
  TForm form(nullptr);
  for (const DispatchCase& target : kDispatchCases) {
    SCOPED_TRACE(target.status);
    TOrvane c(&form);
    TCountingHandler handlers[std::size(kDispatchCases)];
    for (size_t i = 0; i < std::size(kDispatchCases); ++i) {
      (c.*kDispatchCases[i].assign)(handlers[i].Event());
    }
    DWORD count = 7;
    char text[] = "127.0.0.1";
    const bool counted = target.status == INTERNET_STATUS_REQUEST_SENT ||
                         target.status == INTERNET_STATUS_RESPONSE_RECEIVED;
    TOrvaneInternals::IstCallback(c, nullptr, reinterpret_cast<DWORD_PTR>(&c), target.status,
                                  counted ? static_cast<LPVOID>(&count) : static_cast<LPVOID>(text),
                                  counted ? sizeof count : sizeof text);
    for (size_t i = 0; i < std::size(kDispatchCases); ++i) {
      EXPECT_EQ(handlers[i].calls, &kDispatchCases[i] == &target ? 1 : 0)
          << "status " << kDispatchCases[i].status;
    }
  }
}

}  // namespace
