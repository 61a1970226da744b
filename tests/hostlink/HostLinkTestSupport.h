#pragma once

#include "QueloLocalPipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace HostLinkTest {

// Polls the condition every 5 ms until it holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

// A host plug-in's end of the link: connects announcing pid, waiting up to
// 10 s for the server's listener to come up; null if it never does.
std::unique_ptr<QueloLocalPipe> connectHost(const char* name, unsigned pid);

// Runs body in a fresh process (gtest runs this test alone there up to this
// point) and expects it to end with status 0 within limit; the child is
// ended if it does not. For the core's once-per-process shutdown.
void inFreshProcessWithin(std::chrono::seconds limit, const std::function<void()>& body);

} // namespace HostLinkTest

#include "QueloMessages.pb.h"
#include "QueloPBStream.h"

namespace HostLinkTest {

// The frame's bytes, header included.
std::string frameBytes(QueloMessages::MessageType type, const google::protobuf::Message& message);
// Writes every byte, waiting while the socket is full; false if the pipe fails.
bool writeAll(QueloLocalPipe& pipe, const std::string& bytes);
// Reads until count bytes have come, the pipe closes or the time is up.
std::string readBytes(QueloLocalPipe& pipe, size_t count, std::chrono::milliseconds limit);
// True once the peer has closed within the time; bytes that come meanwhile are dropped.
bool waitClosed(QueloLocalPipe& pipe, std::chrono::milliseconds limit);

} // namespace HostLinkTest
