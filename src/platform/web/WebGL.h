// Included first in every source of the browser build (cmake/web/Web.cmake).
// WebGL takes a texture's internal format only as the unsized format of its
// pixels; the engine asks for sized ones (GL_RGB8, GL_RGBA4, ...), so its
// uploads go through WEB_glTexImage2D (WebGL.cpp), which passes the pixels'
// format instead. Desktop OpenGL ignores a call made without a current
// context (the engine deletes its textures after its window has gone);
// Emscripten's would fail on it, so those calls go through WebGL.cpp too.
// The canvas keeps the page's size whatever display mode the program set
// (WebDisplay.cpp): its viewport, given in the mode's pixels, is scaled to
// the canvas by WEB_glViewport, and WEB_SwapBuffers brings the canvas to
// the page's size after each frame (the page may have been resized).
#pragma once

#define glTexImage2D WEB_glTexImage2D
#define glDeleteTextures WEB_glDeleteTextures
#define glViewport WEB_glViewport
#ifndef VELV_WIN32_LAYER
#define SwapBuffers WEB_SwapBuffers
#endif

// The engine starts its soundtrack through WEB_BASS_StreamPlay
// (WebSound.cpp), which first waits for the page's start gesture; the audio
// layer itself keeps the name.
#ifndef VELV_BASS_LAYER
#define BASS_StreamPlay WEB_BASS_StreamPlay
#endif
