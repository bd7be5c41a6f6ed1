// velvpack: the RAR 2.x archive tool. Each command takes the arguments
// after its name and returns the process exit status.
#pragma once

int Velvpack_Create(int argc, char** argv);
int Velvpack_List(int argc, char** argv);
int Velvpack_Extract(int argc, char** argv);
int Velvpack_Test(int argc, char** argv);
