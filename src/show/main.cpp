// The program flow: starts the engine, opens the show's window, shows the
// title picture while the soundtrack and the pictures load, then hands over
// to the main loop. Everything else happens in the frame timer and the key
// and display-mode responders.
#include <GL/gl.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "capture/capture.h"
#include "display/COpenGLDevice.h"
#include "files/Sys_File.h"
#include "input/CInput.h"
#include "platform/bass/bass_format.h"
#include "render/CFont.h"
#include "render/CSprite.h"
#include "show/CPartMananger.h"
#include "show/CPictureShow.h"
#include "show/CTimer.h"
#include "show/Show_TimeTable.h"
#include "sound/CSoundSystem.h"
#include "system/System.h"

#include "VelvVersion.h"

namespace {

const char kTitle[] = "::Velvanor:: by Kendrava 2002";
// The usage lines: the start of the help, and the answer to an unknown
// option.
#define SHOW_USAGE                                                                                     \
    "usage: velvanor [-Debug]\n"                                                                       \
    "       velvanor [-Debug] --capture FILE [--fps N] [--size WxH] [--from SECONDS] [--to SECONDS]\n" \
    "       velvanor --help | --version\n"
const char kUsage[] = SHOW_USAGE;
const char kArchive[] = "velv.rar";
const WORD kIconResource = 101;
const int kInternalFormat = 0x8050;  // GL_RGB5
const float kYellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
// A capture ends by default five seconds into the closing logo, the last
// window of the time table.
const double kCaptureEnd = g_aShowWindows[SHOW_WINDOWS - 1].lower.dValue + 5.0;
// The 98.529 in this text is typed in, while kCaptureEnd is computed from the time table; when the
// logo's window moves, the text has to be changed by hand.
const char kHelp[] = SHOW_USAGE
    "Plays the presentation: a title picture, then 32 pictures on the soundtrack\n"
    "and a closing logo, full screen at 800 x 600. Escape quits.\n"
    "  -Debug     debug mode (first argument only, any case): writes Debug.log in\n"
    "             the current folder; D, Alt+Enter, F1 to F4 and R work\n"
#ifdef _WIN32
    "  --capture FILE and its options (--fps, --size, --from, --to) record the\n"
    "             show into a video in the Linux build only; this one has none\n"
#else
    "  --capture FILE  render the show off screen into a video (.mp4, .mkv) or\n"
    "             numbered pictures (frames/%05d.png), with its soundtrack\n"
    "  --fps N    frames per second of the capture, 1 to 240 (default 60)\n"
    "  --size WxH the capture's picture size, even, 16 to 8192 (default 800x600)\n"
    "  --from SECONDS, --to SECONDS  the stretch of the show to capture\n"
    "             (default 0 to 98.529, five seconds into the closing logo)\n"
#endif
    "  --help     print this text\n"
    "  --version  print the version\n"
    "The pictures and the soundtrack come from velv.rar in the current folder,\n"
    "else in the program's folder, else in ../share/velvanor/ beside it.\n";

int g_bDebug = 0;
int g_bShowFPS = 0;
// Cleared by the first OnFrame, which starts the soundtrack and the timer's measuring.
int g_bFirstFrame = 1;
float g_fVolume = 0.0f;
// Holds the row in the low 16 bits and the order in the high 16, as the R key splits it; PlayMod
// packs the two the other way round.
uint32_t g_dwModPosition = 0;

COpenGLDevice* g_pDevice = nullptr;
CSoundSystem* g_pSound = nullptr;
CInput* g_pInputDevices = nullptr;
CSprite* g_pTitle = nullptr;
CTimer* g_pTimer = nullptr;
CFont* g_pFont = nullptr;
CPartMananger g_PartManager;

// The asset archive lies beside the program: taken from the current folder
// when it is there, else from the program's own folder, else from the
// installed data folder; the file layer reports it missing otherwise.
std::string ArchivePath() {
    if (access(kArchive, R_OK) == 0) return kArchive;
    char program[PATH_MAX];
#ifdef _WIN32
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof(program));
    // A length equal to the buffer size means that the path was cut off, so it can't be used to
    // find the folder.
    if (length == 0 || length >= sizeof(program)) return kArchive;
    const char kSeparator = '\\';
#else
    // readlink writes no terminating zero; one byte is held back for the one stored below.
    ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
    if (length <= 0) return kArchive;
    const char kSeparator = '/';
#endif
    program[length] = '\0';
    std::string folder(program);
    // Keeps the separator: "/opt/show/velvanor" becomes "/opt/show/". Without any separator rfind
    // gives npos, npos + 1 wraps to 0, and the whole name goes, which leaves a relative path.
    folder.erase(folder.rfind(kSeparator) + 1);
    // The parts are joined as they stand, so VELV_DATA_FROM_BIN has to end with a separator of its
    // own.
    for (const std::string& candidate : {folder + kArchive, folder + VELV_DATA_FROM_BIN + kArchive})
        if (access(candidate.c_str(), R_OK) == 0) return candidate;
    return kArchive;
}

// Draws a single frame and presents it at once. Nothing else swaps buffers until OnFrame runs, so
// the title stays up while main loads the soundtrack and the pictures. Needs the window to be
// open.
void DrawTitle() {
    g_pTitle = new (std::nothrow) CSprite;
    SYS_ASSERT(g_pTitle != nullptr);
    g_pTitle->Load("velv.jpg", nullptr, kInternalFormat, 0);
    g_pTitle->Upload(0);
    g_pTitle->Begin();
    g_pTitle->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    g_pTitle->Draw(0.0f, 0.0f, 1.0f, 1.0f);
    g_pTitle->End();
    SwapBuffers(g_pDevice->m_hDC);
}

// Prints the frame rate, the low and high halves of the module position, and the stream position
// in 256-byte units. A module position of 0x00200003 shows as 3 and 32.
void DrawFrameRate(uint32_t position) {
    g_pFont->Begin();
    uint32_t music = BASS_ChannelGetPosition(g_pSound->m_hMusic);
    const char* text = SYS_Format("FPS = %5.3f %u %u %u", g_pDevice->m_fFPS, music & 0xFFFF, music >> 16, position);
    g_pFont->Print(0.01565f, 0.02083f, kYellow, text, 0);
    g_pFont->End();
}

// One pass of the show: draw the parts for the current sound position, present, then measure.
// Starting the soundtrack here and not in main keeps the loading time out of the show.
void OnFrame(uint32_t) {
    if (g_bFirstFrame) {
        g_bFirstFrame = 0;
        // SetRate also restarts the timer, so the pictures' loading, which came after the timer
        // was made, isn't measured as part of the first frame.
        g_pTimer->SetRate(85.0f);
        g_pSound->PlayMP3(0, 1);
        int volume = static_cast<int>(g_fVolume);
        // The volumes are for music, samples and streams, 0 to 100; -1 leaves the samples' volume
        // as it is.
        BASS_SetGlobalVolumes(volume, -1, volume);
    }
    // Parts are scheduled in 256-byte units, the units of SHOW_END_POSITION: one second, 176400
    // bytes, is position 689.
    uint32_t position = BASS_ChannelGetPosition(g_pSound->m_hStream) >> 8;
    // The factor is the one measured at the end of the frame before, as Update runs after the
    // swap; the first frame passes the constructor's 0.
    g_PartManager.RenderParts(position, g_pTimer->m_fDeltaFactor);
    if (g_bShowFPS && g_bDebug && g_pFont) DrawFrameRate(position);
    SwapBuffers(g_pDevice->m_hDC);
    g_pDevice->UpdateFPS();
    g_pTimer->Update();
}

// Silences the output before the objects go. The pointers are cleared as well, because AltHeld and
// OnFrame's frame rate test use null to mean that the object isn't there.
void Quit() {
    BASS_Stop();
    delete g_pFont;
    g_pFont = nullptr;
    delete g_pSound;
    g_pSound = nullptr;
    delete g_pInputDevices;
    g_pInputDevices = nullptr;
    delete g_pTimer;
    g_pTimer = nullptr;
    SYS_Quit();
}

bool AltHeld() {
    return g_pInputDevices && (g_pInputDevices->m_pKeys[DIK_RMENU] || g_pInputDevices->m_pKeys[DIK_LMENU]);
}

// Escape works in every run; the keys below it only in debug mode. The data points to the key's
// DirectInput code.
void OnKeyDown(void* data) {
    uint32_t key = *static_cast<uint32_t*>(data);
    if (key == DIK_ESCAPE) Quit();
    if (!g_bDebug) return;
    switch (key) {
        case DIK_RETURN:
            if (AltHeld()) g_pDevice->ToggleFullScreen();
            break;
        case DIK_F1:
            g_pDevice->SetFullScreen(320, 240, 32, 16, nullptr);
            break;
        case DIK_F2:
            g_pDevice->SetFullScreen(640, 480, 32, 16, nullptr);
            break;
        case DIK_F3:
            g_pDevice->SetFullScreen(800, 600, 16, 16, nullptr);
            break;
        case DIK_F4:
            g_pDevice->SetFullScreen(1024, 768, 16, 16, nullptr);
            break;
        // Restarts the module and the parts but leaves the MP3 stream alone. CPictureShow takes
        // its time from that stream, so its pictures go on from where the sound is.
        case DIK_R:
            BASS_ChannelStop(g_pSound->m_hMusic);
            g_pSound->PlayMod(g_dwModPosition & 0xFFFF, g_dwModPosition >> 16, 1, -1);
            g_PartManager.ResetParts();
            break;
        case DIK_D:
            g_bShowFPS = !g_bShowFPS;
            break;
        default:
            break;
    }
}

// Receives the new width and height and sets all the GL state the show counts on, since a newly
// made context starts from GL's defaults.
void OnDisplayMode(void* data) {
    auto* mode = static_cast<int32_t*>(data);
    glViewport(0, 0, mode[0], mode[1]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // With GL_LEQUAL a later shape at the same depth still covers an earlier one; GL_LESS would
    // reject it.
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glDisable(GL_FOG);
    glDisable(GL_BLEND);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Looks through all the arguments before anything is started, so help and version need neither
    // display nor sound.
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0) {
            fputs(kHelp, stdout);
            return 0;
        }
        if (strcmp(argv[i], "--version") == 0) {
            printf("velvanor %s\n", VELV_VERSION);
            return 0;
        }
    }
    const char* logName = nullptr;
    // Accepted only as the first argument; it also gives SYS_Init the log's name, which stays null
    // in a plain run.
    if (argc > 1 && strcasecmp(argv[1], "-Debug") == 0) {
        g_bDebug = 1;
        logName = "Debug.log";
    }
    // A capture draws off screen at its own size; a plain run is untouched.
    PLAT_CAPTURE capture;
    // Parsing starts after -Debug when it was given. Any status but 0 ends the program with that
    // exit code, and 2 prints the usage lines as well.
    if (int status = PLAT_CaptureOptions(argc, argv, g_bDebug ? 2 : 1, kCaptureEnd, &capture)) {
        if (status == 2) fputs(kUsage, stderr);
        return status;
    }
    if (capture.file && !PLAT_CaptureBegin(&capture)) return 1;
    int width = capture.file ? capture.width : 800;
    int height = capture.file ? capture.height : 600;
    SYS_Init(logName, false);
    // Has to come before the first Load, since the title, the pictures and the soundtrack are read
    // through the file layer. The temporary path lives until the call returns.
    SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, ArchivePath().c_str());
    // Both responders are in place before the window opens, so the first display mode already
    // finds OnDisplayMode.
    SYS_AddResponder(OnDisplayMode, SYS_EV_DISPLAYMODE, 1);
    SYS_AddResponder(OnKeyDown, SYS_EV_KEYDOWN, 1);

    g_pDevice = new (std::nothrow) COpenGLDevice;
    SYS_ASSERT(g_pDevice != nullptr);
    g_pDevice->m_nStencilBits = 0;
    g_pDevice->m_pszName = kTitle;
    // A show that no one can see does not start: said once, before any
    // mode is asked for. A capture has no display, only off-screen drawing.
    if (const char* problem = PLAT_OpenDisplay()) {
        // Relies on SYS_Error not returning; otherwise a capture would report the display message
        // too.
        if (capture.file) SYS_Error("Can't draw off screen: %s", problem);
        SYS_Error("Can't open a display: %s", problem);
    }
    if (!g_pDevice->SetFullScreen(width, height, 32, 16, nullptr)) SYS_Error("Failed to init opengl window");
    g_pDevice->m_pWnd->SetIcon(kIconResource);
    g_pFont = FONT_CreateBuiltIn();

    g_fVolume = 100.0f;
    g_pSound = new CSoundSystem;
    g_pSound->Create(g_pDevice->m_pWnd->m_hWnd, 0, -1, BASS_OUTPUT_RATE);
    g_pInputDevices = new CInput;
    g_pInputDevices->CreateFromApp(g_pDevice->m_pWnd);

    // Comes before the two slow steps, the soundtrack and the CPictureShow constructor, so that
    // there is something to see meanwhile.
    DrawTitle();
    g_pSound->LoadMP3("from orlesk.mp3", 1);
    g_pTimer = new CTimer;
    g_PartManager.AddPart(new CPictureShow, SHOW_START_POSITION, SHOW_END_POSITION, 1);
    // Added last: OnFrame uses the device, the sound, the timer and the part without testing them
    // for null.
    SYS_AddTimer(OnFrame, 0);
    SYS_Run();
}
