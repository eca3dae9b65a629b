#include "render/frame_fence.h"

FrameFence::~FrameFence()
{
    if (waited == nullptr && holding.empty()) {
        return;
    }
    glFinish();
    if (waited != nullptr) {
        glDeleteSync(waited);
    }
    for (GLsync sync : holding) {
        glDeleteSync(sync);
    }
}

void FrameFence::submit()
{
    if (waited != nullptr) {
        glDeleteSync(waited); // its fence stays held below
    }
    waited = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Nothing is drawn between the two: both stand for the same fence.
    holding.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    glFlush();
}

bool FrameFence::drawn()
{
    if (waited == nullptr) {
        return true;
    }
    const GLenum status = glClientWaitSync(waited, 0, 0);
    if (status == GL_TIMEOUT_EXPIRED) {
        return false;
    }
    glDeleteSync(waited);
    waited = nullptr;
    if (status == GL_WAIT_FAILED) {
        return true; // nothing seen done: every hold stays
    }
    while (holding.size() > 1) {
        glDeleteSync(holding.front());
        holding.pop_front();
    }
    return true;
}
