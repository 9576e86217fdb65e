// Velmo, the assistant of the account service: each account's conversation kept in the
// database, answered through an OpenAI-compatible chat-completions endpoint that may call the
// planner's tools. The page gets the answer as newline-separated JSON events.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db.hpp"
#include "store.hpp"

namespace korvanta::services {

// The model endpoint. `key` is a secret: it goes only into the Authorization header of the
// requests to `url` and is never logged, stored or answered.
struct ModelSettings {
  std::string url;    // base address; requests go to <url>/chat/completions
  std::string model;  // the `model` member of each request
  std::string key;    // bearer key of the endpoint (may be empty for a local model)
  int timeoutS = 100;
  bool configured() const { return !url.empty() && !model.empty(); }
};

struct VelmoOptions {
  ModelSettings model;
  std::int64_t dailyReplies = 50;            // user messages one account may send a day
  std::int64_t dailyFiles = 20;              // attachments one account may upload a day
  std::size_t maxFileBytes = 10 * 1024 * 1024;
  std::size_t historyMessages = 60;          // conversation messages sent to the model at most
  int toolRounds = 3;                        // tool rounds the model may ask for per message
};

// The function definitions offered to the model, one per planner tool.
nlohmann::json velmoTools();

// Installs /velmo/thread, /velmo/chat, /velmo/upload, /velmo/file, /velmo/vote, /velmo/team and
// /velmo/clear. `account` answers 401 itself and gives nothing when a request has no session.
using AccountOf = std::function<std::optional<std::string>(const httplib::Request&, httplib::Response&)>;
void mountVelmo(httplib::Server& server, Database& db, Store& store, const VelmoOptions& options,
                std::function<std::int64_t()> now, AccountOf account);

}  // namespace korvanta::services
