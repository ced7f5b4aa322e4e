// The DMA companion of the drawing kit.
#pragma once
#include "ee/types.h"

enum : u32 { D_CTRL_RELE_OFF = 0, D_CTRL_RELE_ON = 1 };
enum : u32 { D_CTRL_MFD_OFF = 0 };
enum : u32 { D_CTRL_STS_UNSPEC = 0 };
enum : u32 { D_CTRL_STD_OFF = 0 };
enum : u32 { D_CTRL_RCYC_8 = 0 };
// Channel numbers, and the channel mask of dmaKit_init's fastWaitChannels.
enum : u32 { DMA_CHANNEL_GIF = 2 };
#define DMA_FLAG_GIF (1u << DMA_CHANNEL_GIF)

// Sets the DMA controller up; fastWaitChannels is a mask of channels whose
// completion is awaited by polling. 0 on success.
int dmaKit_init(u32 rele, u32 mfd, u32 sts, u32 std, u32 rcyc, u16 fastWaitChannels);
// Readies one channel. 0 on success, -1 for an unknown channel.
int dmaKit_chan_init(u32 channel);
