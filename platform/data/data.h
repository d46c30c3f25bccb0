// The data layer: text encodings, Base64, gzip, RSA, the pass-phrase cipher
// and digests. Link engine_data.
#pragma once

#include "platform/data/base64.h"
#include "platform/data/cipher.h"
#include "platform/data/gzip.h"
#include "platform/data/rsa.h"
#include "platform/data/text.h"
