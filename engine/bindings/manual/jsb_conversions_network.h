#pragma once
// Script values to and from the downloader's types.
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/network/Downloader.h"

// An object with countOfMaxProcessingTasks, timeoutInSeconds (numbers) and
// tempFileNameSuffix (string); a missing or mistyped key writes the zero hints.
bool seval_to_DownloaderHints(const se::Value& v, engine::network::DownloaderHints* ret);
// A fresh plain object {identifier, requestURL, storagePath}.
bool DownloadTask_to_seval(const engine::network::DownloadTask& v, se::Value* ret);
