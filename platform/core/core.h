// The engine core: objects, scene graph, component lifecycle, the frame loop,
// frame routines, tasks, time, log, stored preferences, application facts,
// input, scenes, and the component registry with scene files. One header per
// topic; this one includes them all, for callers that use most of the core.
// New core code goes into the header of its topic, not here.
//
// Threads: everything here belongs to the main thread, except Log (any
// thread), TaskContext::Post, TaskCompletionSource completion and
// CancellationTokenSource::Cancel, which may be called from any thread.
#pragma once

// IWYU pragma: begin_exports
#include "platform/core/app.h"
#include "platform/core/files.h"
#include "platform/core/frame.h"
#include "platform/core/log.h"
#include "platform/core/objects.h"
#include "platform/core/rect_transform.h"
#include "platform/core/registry.h"
#include "platform/core/routines.h"
#include "platform/core/scene.h"
#include "platform/core/scene_file.h"
#include "platform/core/tasks.h"
// IWYU pragma: end_exports
