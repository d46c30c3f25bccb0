// Texture and audio-clip downloads against the real HTTPS test server.
#include "platform/net/media.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/assets/codec.h"
#include "support/test_server.h"

namespace {

using engine::net::HttpClient;
using engine::net::HttpRequestResult;
using engine::net::MediaDownload;
using vesko::test::TestRequest;
using vesko::test::TestResponse;
using vesko::test::TestServer;

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

void Await(const std::shared_ptr<MediaDownload>& d) {
  d->request()->Send();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!d->request()->IsDone()) {
    ASSERT_LT(std::chrono::steady_clock::now(), end);
    HttpClient::Instance().Poll(20);
  }
}

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HttpClient::Instance().SetCaBundle(server.ca_file());
    engine::assetcodec::Image image{3, 2, std::vector<uint8_t>(3 * 2 * 4, 0x7F)};
    const std::string png = Text(engine::assetcodec::EncodePng(image));
    const std::vector<float> samples(2 * 800, 0.25f);
    const std::string wav = Text(engine::assetcodec::EncodeWav16(2, 8000, samples));
    server.Handle("/img.png", [png](const TestRequest&) { return TestResponse::Text(200, png, "image/png"); });
    server.Handle("/clip.wav", [wav](const TestRequest&) { return TestResponse::Text(200, wav, "audio/wav"); });
    server.Handle("/junk", [](const TestRequest&) { return TestResponse::Text(200, "not media"); });
  }
  void TearDown() override { HttpClient::Instance().AbortAll(); }
  TestServer server;
};

TEST_F(MediaTest, ATextureDownloadDecodesOnlyABodyThatArrivedWhole) {
  auto good = MediaDownload::Texture(server.url("/img.png"));
  Await(good);
  ASSERT_EQ(good->request()->result(), HttpRequestResult::Success) << good->request()->error();
  ASSERT_TRUE(good->texture());
  EXPECT_EQ(good->texture()->width(), 3);
  EXPECT_EQ(good->texture()->height(), 2);
  EXPECT_FALSE(good->audioClip());

  struct Case {
    const char* path;
    HttpRequestResult result;
  } cases[] = {{"/junk", HttpRequestResult::DataProcessingError}, {"/missing.png", HttpRequestResult::ProtocolError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto d = MediaDownload::Texture(server.url(c.path));
    Await(d);
    EXPECT_EQ(d->request()->result(), c.result);
    EXPECT_FALSE(d->request()->error().empty());
    EXPECT_FALSE(d->texture());
  }
}

TEST_F(MediaTest, AnAudioDownloadDecodesByItsFormatCode) {
  struct Case {
    const char* path;
    int code;
    HttpRequestResult result;
  } cases[] = {
      {"/clip.wav", 20, HttpRequestResult::Success},
      {"/clip.wav", 0, HttpRequestResult::Success},
      {"/clip.wav", 2, HttpRequestResult::DataProcessingError},  // stated AIFF
      {"/clip.wav", 1, HttpRequestResult::DataProcessingError},  // AAC: not decoded
      {"/junk", 20, HttpRequestResult::DataProcessingError},
      {"/missing.wav", 20, HttpRequestResult::ProtocolError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " code " + std::to_string(c.code));
    auto d = MediaDownload::AudioClip(server.url(c.path), c.code);
    Await(d);
    EXPECT_EQ(d->request()->result(), c.result) << d->request()->error();
    if (c.result == HttpRequestResult::Success) {
      ASSERT_TRUE(d->audioClip());
      EXPECT_EQ(d->audioClip()->channels(), 2);
      EXPECT_EQ(d->audioClip()->frequency(), 8000);
      EXPECT_EQ(d->audioClip()->samples(), 800);
    } else {
      EXPECT_FALSE(d->audioClip());
      EXPECT_FALSE(d->request()->error().empty());
    }
  }
}

TEST_F(MediaTest, DroppingADownloadInFlightEndsItsRequest) {
  server.Hold("/slow.png");
  auto d = MediaDownload::Texture(server.url("/slow.png"));
  d->request()->Send();
  HttpClient::Instance().Poll(20);
  std::weak_ptr<engine::net::HttpRequest> request = d->request();
  d.reset();
  EXPECT_TRUE(request.expired());
  server.ReleaseHeld();
}

}  // namespace
