<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CustomMessageBox</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Get it</source>
        <translation>我知道了</translation>
    </message>
</context>
<context>
    <name>TitleBarWidget</name>
    <message>
        <source>Sticky on top</source>
        <comment>置顶</comment>
        <translation>置顶</translation>
    </message>
    <message>
        <source>Unsticky</source>
        <comment>取消置顶</comment>
        <translation>取消置顶</translation>
    </message>
    <message>
        <source>Mini window</source>
        <comment>迷你窗</comment>
        <translation>迷你窗</translation>
    </message>
    <message>
        <source>Minimize</source>
        <comment>最小化</comment>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Maximize</source>
        <comment>最大化</comment>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Restore</source>
        <comment>还原</comment>
        <translation>还原</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>关闭</comment>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>To start the meeting, the following %1 participants will be called into the meeting</source>
        <translation>开始会议后，将呼叫以下%1位参会人进入会议</translation>
    </message>
    <message>
        <source>Mon.</source>
        <translation>周一</translation>
    </message>
    <message>
        <source>Tue.</source>
        <translation>周二</translation>
    </message>
    <message>
        <source>Wed.</source>
        <translation>周三</translation>
    </message>
    <message>
        <source>Thurs.</source>
        <translation>周四</translation>
    </message>
    <message>
        <source>Fri.</source>
        <translation>周五</translation>
    </message>
    <message>
        <source>Sat.</source>
        <translation>周六</translation>
    </message>
    <message>
        <source>Sun.</source>
        <translation>周日</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>月</translation>
    </message>
    <message>
        <source> </source>
        <translation>日</translation>
    </message>
    <message>
        <source>Invite you to join Lumora meeting
Meeting subject: %1 
Meeting time: %2 
Tap the URL to join the meeting: %3 </source>
        <translation>邀请你参加Lumora会议
会议主题：%1
会议时间：%2
点击链接参会：%3</translation>
    </message>
    <message>
        <source>Transfer host</source>
        <translation>转让主持人</translation>
    </message>
    <message>
        <source>Transfer host</source>
        <comment>title</comment>
        <translation>转让主持人</translation>
    </message>
    <message>
        <source>Incorrect return value</source>
        <translation>返回值错误</translation>
    </message>
    <message>
        <source>Meeting disabled</source>
        <translation>会议已禁用</translation>
    </message>
    <message>
        <source>Other terminals has answered.</source>
        <translation>其他终端已接听</translation>
    </message>
    <message>
        <source>Other terminals has hung up.</source>
        <translation>其他终端已挂断</translation>
    </message>
    <message>
        <source>Meeting disabled or mismatched</source>
        <translation>会议已禁用或不匹配</translation>
    </message>
    <message>
        <source>Meeting full. Failed to join meeting.</source>
        <translation>会议人数已满，加入会议失败</translation>
    </message>
    <message>
        <source>Network exception. Check your network connection.</source>
        <translation>网络异常，请检查网络连接</translation>
    </message>
    <message>
        <source>Removed from meeting. Failed to join meeting.</source>
        <translation>你已被移出会议，加入会议失败</translation>
    </message>
    <message>
        <source>Not a member.Failed to join meeting.</source>
        <translation>你不是会议成员，加入会议失败</translation>
    </message>
    <message>
        <source>Server error</source>
        <translation>服务器错误</translation>
    </message>
    <message>
        <source>Meeting status exception. Not in progress.</source>
        <translation>会议状态异常，会议未在进行中</translation>
    </message>
    <message>
        <source>Meeting expired 24 hours</source>
        <translation>会议已过期24小时</translation>
    </message>
    <message>
        <source>Meeting not started</source>
        <translation>会议未开始</translation>
    </message>
    <message>
        <source>Meeting ended</source>
        <translation>会议已结束</translation>
    </message>
    <message>
        <source>Modifying meeting info has controlled by anti-spam system.</source>
        <translation>修改会议信息已被反垃圾系统限制</translation>
    </message>
    <message>
        <source>Meeting started. Restrict modification.</source>
        <translation>会议已开始，无法修改</translation>
    </message>
    <message>
        <source>Other terminals have been already in the call.</source>
        <translation>其他终端已在通话中</translation>
    </message>
    <message>
        <source>The time for scheduled meeting cannot be earlier than the current time.</source>
        <translation>预约会议的时间不能早于当前时间</translation>
    </message>
    <message>
        <source>Block from initiating meeting</source>
        <translation>已被禁止发起会议</translation>
    </message>
    <message>
        <source>Member exceeds limit. Failed to join meeting.</source>
        <translation>成员超出上限，加入会议失败</translation>
    </message>
    <message>
        <source>Meeting name exceeds length limit.</source>
        <translation>会议名称超出长度限制</translation>
    </message>
    <message>
        <source>Request failed</source>
        <translation>请求失败</translation>
    </message>
    <message>
        <source>Version too low</source>
        <translation>版本过低</translation>
    </message>
    <message>
        <source>Exceed attachment amount limit</source>
        <translation>附件数量超出上限</translation>
    </message>
    <message>
        <source>Incorrect parameter</source>
        <translation>参数错误</translation>
    </message>
    <message>
        <source>zfp qiut. Terminal error.</source>
        <translation>终端错误</translation>
    </message>
    <message>
        <source>Low version. Control error.</source>
        <translation>版本过低，控制错误</translation>
    </message>
    <message>
        <source>Meeting error</source>
        <translation>会议错误</translation>
    </message>
    <message>
        <source>Start meeting</source>
        <translation>开始会议</translation>
    </message>
    <message>
        <source>Start Meeting Now</source>
        <translation>立即开始会议</translation>
    </message>
    <message>
        <source>Invitation sent</source>
        <translation>邀请已发送</translation>
    </message>
    <message>
        <source>No available member</source>
        <translation>没有可转让的成员</translation>
    </message>
    <message>
        <source>Host: </source>
        <translation>主持人：</translation>
    </message>
    <message>
        <source>Number of speaking members reaches the limit. Disable a member's mic and camera.</source>
        <translation>发言人数已达上限，请先关闭一位成员的麦克风和摄像头</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>去关闭</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>暂不</translation>
    </message>
    <message>
        <source>Number of speaking members reaches the limit. Mute a member first.</source>
        <translation>发言人数已达上限，请先将一位成员静音</translation>
    </message>
    <message>
        <source>Agreed</source>
        <translation>已同意</translation>
    </message>
    <message>
        <source>Rejected</source>
        <translation>已拒绝</translation>
    </message>
</context>
<context>
    <name>zuv::MainController</name>
    <message>
        <source>No Name</source>
        <translation>未命名</translation>
    </message>
    <message>
        <source>No Corp</source>
        <translation>未知企业</translation>
    </message>
    <message>
        <source>%1 is being share</source>
        <translation>%1 正在演示</translation>
    </message>
    <message>
        <source>%1 is being share</source>
        <comment>shareMyDoc - is sharing Doc</comment>
        <translation>%1 正在演示文档</translation>
    </message>
    <message>
        <source>%1-%2 is being share</source>
        <translation>%1-%2 正在演示</translation>
    </message>
    <message>
        <source>%1-%2 is being share</source>
        <comment>shareMyDoc - is sharing Doc</comment>
        <translation>%1-%2 正在演示文档</translation>
    </message>
    <message>
        <source> joins the meeting</source>
        <translation> 加入了会议</translation>
    </message>
    <message>
        <source> has been removed from the meeting</source>
        <translation> 已被移出会议</translation>
    </message>
    <message>
        <source> quitted the meeting</source>
        <translation> 退出了会议</translation>
    </message>
    <message>
        <source>Unable to play audio. Microphone not detected.</source>
        <translation>无法播放音频，未检测到麦克风</translation>
    </message>
    <message>
        <source>Unable to open video. Camera not detected.</source>
        <translation>无法开启视频，未检测到摄像头</translation>
    </message>
    <message>
        <source>No mic or camera</source>
        <translation>未检测到麦克风和摄像头</translation>
    </message>
    <message>
        <source>No mic</source>
        <translation>未检测到麦克风</translation>
    </message>
    <message>
        <source>No camera</source>
        <translation>未检测到摄像头</translation>
    </message>
    <message>
        <source>Unable to play audio and video. Device not detected.</source>
        <translation>无法播放音视频，未检测到设备</translation>
    </message>
    <message>
        <source>Reminder</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Current camera is not available, will auto switch to camera </source>
        <translation>当前摄像头不可用，将自动切换到摄像头 </translation>
    </message>
    <message>
        <source>Switch camera</source>
        <translation>切换摄像头</translation>
    </message>
    <message>
        <source>No</source>
        <comment>buyongle</comment>
        <translation>不用了</translation>
    </message>
    <message>
        <source>Exceed document maximum size. Unable to share.</source>
        <translation>文档超过大小上限，无法演示</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvVoipMeetingMainWindow</name>
    <message>
        <source>Connection to the meeting server lost. Reconnecting...</source>
        <translation>与会议服务器的连接已断开，正在重新连接…</translation>
    </message>
    <message>
        <source>Quit meeting</source>
        <translation>退出会议</translation>
    </message>
    <message>
        <source>Quit meeting</source>
        <comment>mainwindow - 参与 - 退出</comment>
        <translation>退出</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Participant</source>
        <translation>成员</translation>
    </message>
    <message>
        <source>Participants</source>
        <translation>管理成员</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>End</source>
        <translation>结束</translation>
    </message>
    <message>
        <source>End meeting</source>
        <comment>mainwindow - 主持 - 结束</comment>
        <translation>结束会议</translation>
    </message>
    <message>
        <source>You are the host now.</source>
        <translation>你已成为主持人</translation>
    </message>
    <message>
        <source> is the host now.</source>
        <translation> 已成为主持人</translation>
    </message>
    <message>
        <source>Too many participants. You've been muted by default.</source>
        <translation>参会人数较多，已默认将你静音</translation>
    </message>
    <message>
        <source>Your mic and camera are disabled by default.</source>
        <translation>已默认关闭你的麦克风和摄像头</translation>
    </message>
    <message>
        <source>Your mic is disabled by default.</source>
        <translation>已默认关闭你的麦克风</translation>
    </message>
    <message>
        <source>Your camera is disabled by default.</source>
        <translation>已默认关闭你的摄像头</translation>
    </message>
    <message>
        <source>Camera occupied. Disable other video app first.</source>
        <translation>摄像头被占用，请先关闭其他视频应用</translation>
    </message>
    <message>
        <source>quitted the meeting</source>
        <translation>已退出会议</translation>
    </message>
    <message>
        <source>Meeting ended</source>
        <translation>会议已结束</translation>
    </message>
    <message>
        <source>After quitting the meeting, you can join the meeting again in "Workplace" -&gt; "Meeting".</source>
        <translation>退出会议后，可在“工作台”-&gt;“会议”中再次加入会议。</translation>
    </message>
    <message>
        <source>Reminder</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The host has removed you from the meeting.</source>
        <translation>你已被主持人移出会议</translation>
    </message>
    <message>
        <source>Host: </source>
        <translation>主持人：</translation>
    </message>
    <message>
        <source>Sharing stopped</source>
        <translation>已停止演示</translation>
    </message>
    <message>
        <source>Sharing - </source>
        <translation>正在演示 - </translation>
    </message>
    <message>
        <source>Sharing - %1 </source>
        <translation>正在演示 - %1 </translation>
    </message>
    <message>
        <source>Shared by %1 - %2 </source>
        <translation>%1 正在演示 - %2 </translation>
    </message>
    <message>
        <source>An error occurred while sharing</source>
        <translation>演示时发生错误</translation>
    </message>
    <message>
        <source>Another member is demonstrating</source>
        <translation>其他成员正在演示</translation>
    </message>
    <message>
        <source>%1 is being share</source>
        <comment>OnShareError - Sharing at same time - same crop</comment>
        <translation>%1 正在演示</translation>
    </message>
    <message>
        <source>%1-%2 is being share</source>
        <comment>OnShareError - Sharing at same time - different crop</comment>
        <translation>%1-%2 正在演示</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvVoipExitWindow</name>
    <message>
        <source>End meeting</source>
        <translation>结束会议</translation>
    </message>
    <message>
        <source>End the meeting?</source>
        <translation>确定要结束会议吗？</translation>
    </message>
    <message>
        <source>If only the host wants to quit the meeting, the host role must be transferred to other members first.</source>
        <translation>如果仅主持人想退出会议，需先将主持人转让给其他成员。</translation>
    </message>
    <message>
        <source>Transfer host role and quit</source>
        <translation>转让主持人并退出</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvMainWidget</name>
    <message>
        <source>Loading the document</source>
        <translation>正在加载文档</translation>
    </message>
    <message>
        <source>Document sharing</source>
        <translation>文档演示</translation>
    </message>
    <message>
        <source>Screen sharing</source>
        <translation>屏幕演示</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvVoipDocumentLayout</name>
    <message>
        <source>Stop Sharing</source>
        <translation>停止演示</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>预览</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>Annotate</source>
        <translation>标注</translation>
    </message>
    <message>
        <source>Only sharing members can flip</source>
        <translation>只有演示者可以翻页</translation>
    </message>
</context>
<context>
    <name>VoipVoiceItem</name>
    <message>
        <source>Name</source>
        <translation>姓名</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>职务</translation>
    </message>
</context>
<context>
    <name>VoipUnderMemberItem</name>
    <message>
        <source>Name</source>
        <translation>姓名</translation>
    </message>
    <message>
        <source>member-name</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>VoipVoiceLayout</name>
    <message>
        <source>TextLabel</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>MiniShareScreen</name>
    <message>
        <source>Sharing screen</source>
        <translation>屏幕演示</translation>
    </message>
    <message>
        <source>MiniShareScreen</source>
        <translation></translation>
    </message>
    <message>
        <source>Stop Sharing</source>
        <translation>停止演示</translation>
    </message>
</context>
<context>
    <name>ZuvVoipScreenLayout</name>
    <message>
        <source>ZuvVoipScreenLayout</source>
        <translation></translation>
    </message>
    <message>
        <source>Stop Sharing</source>
        <translation>停止演示</translation>
    </message>
    <message>
        <source>Sharing screen. Click the right top button to continue to share by switching to "Mini Window"</source>
        <translation>屏幕演示中，点击右上角按钮切换到“小窗口”继续演示</translation>
    </message>
</context>
<context>
    <name>VideoItem</name>
    <message>
        <source>Profile Photo</source>
        <translation>头像</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvTitleBarLayout</name>
    <message>
        <source>Host: </source>
        <translation>主持人：</translation>
    </message>
</context>
<context>
    <name>zuv::UnstartMeetingWidget</name>
    <message>
        <source>host:</source>
        <translation>主持人：</translation>
    </message>
    <message>
        <source> | Meeting time:</source>
        <translation> | 会议时间：</translation>
    </message>
    <message>
        <source>Meeting time:</source>
        <translation>会议时间：</translation>
    </message>
    <message>
        <source>Reminder</source>
        <translation>提醒</translation>
    </message>
    <message>
        <source>It's time to start your meeting. Tap to start.</source>
        <translation>会议时间到了，点击开始会议。</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>暂不</translation>
    </message>
</context>
<context>
    <name>UnstartMemberItem</name>
    <message>
        <source>member-name</source>
        <translation></translation>
    </message>
    <message>
        <source>Name</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>zuv::ZuvMemberStatusLabel</name>
    <message>
        <source>Unhandled</source>
        <translation>未处理</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>通话中</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>暂不参会</translation>
    </message>
    <message>
        <source>User is answering call from system</source>
        <translation>正在接听系统电话</translation>
    </message>
    <message>
        <source>Inviting</source>
        <translation>邀请中</translation>
    </message>
    <message>
        <source>Low Ver</source>
        <translation>版本低</translation>
    </message>
</context>
<context>
    <name>VideoItemWidget</name>
    <message>
        <source>username</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>position</source>
        <translation>职位</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvMemberListWindow</name>
    <message>
        <source>Participants</source>
        <translation>成员</translation>
    </message>
    <message>
        <source> (Host)</source>
        <translation>（主持人）</translation>
    </message>
    <message>
        <source>Mute all</source>
        <translation>全体静音</translation>
    </message>
    <message>
        <source>Disable Camera of All Members</source>
        <translation>关闭全体成员视频</translation>
    </message>
    <message>
        <source>Participant</source>
        <translation>成员</translation>
    </message>
    <message>
        <source>Members are blocked from enabling mic</source>
        <translation>已禁止成员自行开麦</translation>
    </message>
    <message>
        <source>Members are blocked from enabling camera.</source>
        <translation>已禁止成员自行开启视频。</translation>
    </message>
    <message>
        <source>Members are blocked from enabling mic and camera.</source>
        <translation>已禁止成员自行开麦和开启视频。</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>静音</translation>
    </message>
    <message>
        <source>Disable camera</source>
        <translation>关闭视频</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Block members from enabling microphone.</source>
        <translation>不允许成员自行开麦。</translation>
    </message>
    <message>
        <source>Block from Enabling Camera</source>
        <translation>不允许成员自行开启视频</translation>
    </message>
    <message>
        <source>Muted</source>
        <translation>已全体静音</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>已关闭全体视频</translation>
    </message>
    <message>
        <source>Unblock</source>
        <translation>已解除限制</translation>
    </message>
    <message>
        <source>Unblock Mic and Camera</source>
        <translation>解除麦克风和视频限制</translation>
    </message>
    <message>
        <source>Unblock Mic Only</source>
        <translation>仅解除麦克风限制</translation>
    </message>
    <message>
        <source>Unblock Camera Only</source>
        <translation>仅解除视频限制</translation>
    </message>
</context>
<context>
    <name>zuv::VoipMeetingAskWindow</name>
    <message>
        <source>xxx inviting you enter video meeting</source>
        <translation>xxx 邀请你加入视频会议</translation>
    </message>
    <message>
        <source>xxx inviting you enter voice meeting</source>
        <translation>xxx 邀请你加入语音会议</translation>
    </message>
</context>
<context>
    <name>VoipMeetingAskWindow</name>
    <message>
        <source>Meeting Initiated by XXX</source>
        <translation>XXX 发起的会议</translation>
    </message>
    <message>
        <source>Host: XXX&lt;font color=orange&gt;@XXX&lt;/font&gt;</source>
        <translation>主持人：XXX&lt;font color=orange&gt;@XXX&lt;/font&gt;</translation>
    </message>
    <message>
        <source>Participant:</source>
        <translation>成员：</translation>
    </message>
    <message>
        <source>Meeting details&gt;</source>
        <translation>会议详情&gt;</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>暂不加入</translation>
    </message>
    <message>
        <source>Join meeting</source>
        <translation>加入会议</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvToolBarWidget</name>
    <message>
        <source>Mute</source>
        <translation>静音</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>解除静音</translation>
    </message>
    <message>
        <source>Disable Camera</source>
        <translation>关闭视频</translation>
    </message>
    <message>
        <source>Enable Camera</source>
        <translation>开启视频</translation>
    </message>
    <message>
        <source>Screen Sharing</source>
        <translation>共享屏幕</translation>
    </message>
    <message>
        <source>Doc presentation</source>
        <translation>演示文档</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>邀请</translation>
    </message>
    <message>
        <source>Participant</source>
        <translation>成员</translation>
    </message>
    <message>
        <source>More</source>
        <translation>更多</translation>
    </message>
    <message>
        <source>End</source>
        <translation>结束</translation>
    </message>
    <message>
        <source>Unable to play audio. Microphone not detected.</source>
        <translation>无法开启语音，未检测到麦克风</translation>
    </message>
    <message>
        <source>Unable to open video. Camera not detected.</source>
        <translation>无法开启视频，未检测到摄像头</translation>
    </message>
    <message>
        <source>Number of speaking members reaches the limit. Disable a member's mic.</source>
        <translation>发言人数已达上限，请先关闭其他成员的麦克风</translation>
    </message>
    <message>
        <source>Number of speaking members reaches the limit. A request for speaking has been submitted to the host.</source>
        <translation>发言人数已达上限，已向主持人申请发言</translation>
    </message>
    <message>
        <source>The number of members with mic turned on has reached the limit. Unable to turn on the mic.</source>
        <translation>开启麦克风的人数已达上限，无法开启麦克风</translation>
    </message>
    <message>
        <source>Number of speaking members reaches the limit. Disable a member's mic and camera.</source>
        <translation>发言人数已达上限，请先关闭其他成员的麦克风和视频</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>去关闭</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>暂不</translation>
    </message>
    <message>
        <source>Members are blocked from enabling microphone. A request for speaking has been submitted to the host.</source>
        <translation>主持人已禁止成员开启麦克风，已向主持人申请发言</translation>
    </message>
    <message>
        <source>Members are blocked from enabling camera. A request for speaking has been submitted to the host.</source>
        <translation>主持人已禁止成员开启视频，已向主持人申请发言</translation>
    </message>
</context>
<context>
    <name>zuv::UiUtils</name>
    <message>
        <source>Get it</source>
        <translation>知道了</translation>
    </message>
    <message>
        <source>End meeting</source>
        <translation>结束会议</translation>
    </message>
    <message>
        <source>Transfer host role and quit</source>
        <translation>转让主持人并退出</translation>
    </message>
    <message>
        <source>End the meeting?</source>
        <translation>确定要结束会议吗？</translation>
    </message>
    <message>
        <source>If only the host wants to quit the meeting, the host role must be transferred to other members first.</source>
        <translation>如果仅主持人想退出会议，需先将主持人转让给其他成员。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>All Files</source>
        <translation>所有文件</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvBeautySliderPopupWidget</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvVideoSettingsMenu</name>
    <message>
        <source>Select Camera</source>
        <translation>选择摄像头</translation>
    </message>
    <message>
        <source>Set Video Beauty</source>
        <translation>视频美颜</translation>
    </message>
    <message>
        <source>Video Mirroring</source>
        <translation>视频镜像</translation>
    </message>
    <message>
        <source>The mirroring effect will be enabled for the video.</source>
        <translation>已开启视频镜像效果</translation>
    </message>
    <message>
        <source>The mirroring effect will be disabled for the video.</source>
        <translation>已关闭视频镜像效果</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvInvitePopupMenu</name>
    <message>
        <source>Add participants</source>
        <translation>添加成员</translation>
    </message>
    <message>
        <source>Add Meeting Device</source>
        <translation>添加会议室设备</translation>
    </message>
    <message>
        <source>Send to Chat</source>
        <translation>发送到聊天</translation>
    </message>
    <message>
        <source>Copy invitation link</source>
        <translation>复制邀请链接</translation>
    </message>
    <message>
        <source>Copy failed. Try again later.</source>
        <translation>复制失败，请稍后重试</translation>
    </message>
    <message>
        <source>Copy successful</source>
        <translation>复制成功</translation>
    </message>
</context>
<context>
    <name>ZuvInviteShareWidget</name>
    <message>
        <source>Add Member</source>
        <translation>添加成员</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>分享</translation>
    </message>
</context>
<context>
    <name>zuv::PvControlHandler</name>
    <message>
        <source>The host invites you to enable mic.</source>
        <translation>主持人邀请你开启麦克风</translation>
    </message>
    <message>
        <source>The host invites you to enable camera.</source>
        <translation>主持人邀请你开启摄像头</translation>
    </message>
    <message>
        <source>The host has approved your request to enable mic and camera. Enable now?</source>
        <translation>主持人已同意你开启麦克风和摄像头的申请，是否现在开启？</translation>
    </message>
    <message>
        <source>The host has approved your request to enable camera.</source>
        <translation>主持人已同意你开启摄像头的申请</translation>
    </message>
    <message>
        <source>The host has approved your request to enable mic.</source>
        <translation>主持人已同意你开启麦克风的申请</translation>
    </message>
    <message>
        <source>Enable now</source>
        <translation>现在开启</translation>
    </message>
    <message>
        <source>Don't enable</source>
        <translation>暂不开启</translation>
    </message>
    <message>
        <source>The host has turned on your mic.</source>
        <translation>主持人已开启你的麦克风</translation>
    </message>
    <message>
        <source>The host has turned off your mic.</source>
        <translation>主持人已关闭你的麦克风</translation>
    </message>
    <message>
        <source>The host has disabled video for you</source>
        <translation>主持人已关闭你的视频</translation>
    </message>
    <message>
        <source>The host has rejected your request to enable mic.</source>
        <translation>主持人拒绝了你开启麦克风的申请</translation>
    </message>
    <message>
        <source>The host has rejected your request to enable mic and camera.</source>
        <translation>主持人拒绝了你开启麦克风和摄像头的申请</translation>
    </message>
    <message>
        <source>The host has rejected your request to enable camera</source>
        <translation>主持人拒绝了你开启摄像头的申请</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvMemberItemApplyMenu</name>
    <message>
        <source>Agree to Enable Mic and Camera</source>
        <translation>同意开启麦克风和摄像头</translation>
    </message>
    <message>
        <source>Agree to Enable Mic Only</source>
        <translation>仅同意开启麦克风</translation>
    </message>
    <message>
        <source>Agree to Enable Camera Only</source>
        <translation>仅同意开启摄像头</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>拒绝</translation>
    </message>
    <message>
        <source>Agree to Enable Camera</source>
        <translation>同意开启摄像头</translation>
    </message>
    <message>
        <source>Reject to Enable Camera</source>
        <translation>拒绝开启摄像头</translation>
    </message>
    <message>
        <source>Agree to Enable Mic</source>
        <translation>同意开启麦克风</translation>
    </message>
    <message>
        <source>Reject to Enable Mic</source>
        <translation>拒绝开启麦克风</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvApplyBubbleWidget</name>
    <message>
        <source> requested to speak</source>
        <translation> 申请发言</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvApplyListWindow</name>
    <message>
        <source>%1 requested to speak</source>
        <translation>%1人申请发言</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvApplySpeakItem</name>
    <message>
        <source>name</source>
        <translation>名字</translation>
    </message>
    <message>
        <source>operation</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>拒绝</translation>
    </message>
    <message>
        <source>Agree</source>
        <translation>同意</translation>
    </message>
    <message>
        <source>Mic and Camera</source>
        <translation>麦克风和摄像头</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>摄像头</translation>
    </message>
    <message>
        <source>Mic</source>
        <translation>麦克风</translation>
    </message>
    <message>
        <source>Request to Enable </source>
        <translation>申请开启</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvMorePopupMenu</name>
    <message>
        <source>View Meeting Attachment·</source>
        <translation>查看会议附件·</translation>
    </message>
    <message>
        <source>View Meeting Attachment·%1</source>
        <translation>查看会议附件·%1</translation>
    </message>
    <message>
        <source>Edit Meeting Minutes</source>
        <translation>编辑会议纪要</translation>
    </message>
    <message>
        <source>Video Settings</source>
        <translation>视频设置</translation>
    </message>
    <message>
        <source>Set Video Virtual Background</source>
        <translation>设置视频虚拟背景</translation>
    </message>
    <message>
        <source>Virtual Background Example</source>
        <translation>虚拟背景示例</translation>
    </message>
    <message>
        <source>Host Operations</source>
        <translation>主持人操作</translation>
    </message>
    <message>
        <source>Block from enabling microphone.</source>
        <translation>禁止成员开启麦克风</translation>
    </message>
    <message>
        <source>Block from Enabling Camera</source>
        <translation>禁止成员开启摄像头</translation>
    </message>
    <message>
        <source>Transfer host</source>
        <translation>转让主持人</translation>
    </message>
    <message>
        <source>Participant</source>
        <translation>参会人</translation>
    </message>
    <message>
        <source>Request for speaking not processed. The request will be automatically invalidated after the host role is transferred.</source>
        <translation>还有未处理的发言申请，转让主持人后申请将自动失效</translation>
    </message>
    <message>
        <source>Continue Transfer</source>
        <translation>继续转让</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>You have blocked members from enabling microphone</source>
        <translation>已禁止成员开启麦克风</translation>
    </message>
    <message>
        <source>Allowed to enable mic</source>
        <translation>已允许成员开启麦克风</translation>
    </message>
    <message>
        <source>Block from enabling camera.</source>
        <translation>已禁止成员开启摄像头</translation>
    </message>
    <message>
        <source>Allowed to enable camera</source>
        <translation>已允许成员开启摄像头</translation>
    </message>
</context>
<context>
    <name>zuv::ShareScreenFrame</name>
    <message>
        <source>You are sharing your screen</source>
        <translation>你正在演示屏幕</translation>
    </message>
    <message>
        <source>Waiting for the shared screen</source>
        <translation>正在等待演示画面</translation>
    </message>
</context>
<context>
    <name>zuv::MiniShareScreen</name>
    <message>
        <source>You are sharing your screen</source>
        <translation>你正在演示屏幕</translation>
    </message>
    <message>
        <source>Stop sharing</source>
        <translation>停止演示</translation>
    </message>
</context>
<context>
    <name>MemberListWindow</name>
    <message>
        <source>Member Management</source>
        <translation>成员管理</translation>
    </message>
    <message>
        <source>Members are blocked from enabling mic</source>
        <translation>已禁止成员自行开麦</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>解除</translation>
    </message>
    <message>
        <source>Mute all</source>
        <translation>全体静音</translation>
    </message>
    <message>
        <source>Disable Camera of All Members</source>
        <translation>关闭全体成员视频</translation>
    </message>
</context>
<context>
    <name>JoinedSectionItem</name>
    <message>
        <source>Members in meeting</source>
        <translation>会议中成员</translation>
    </message>
</context>
<context>
    <name>JoinedMemberItem</name>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>job_title_label</source>
        <translation>职位</translation>
    </message>
</context>
<context>
    <name>UnjoinSectionItem</name>
    <message>
        <source>Not in meeting</source>
        <translation>未入会</translation>
    </message>
    <message>
        <source>Invite all</source>
        <translation>全部邀请</translation>
    </message>
    <message>
        <source>bordered-button</source>
        <translation>bordered-button</translation>
    </message>
</context>
<context>
    <name>UnjoinMemberItem</name>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>职位</translation>
    </message>
    <message>
        <source>Inviting...</source>
        <translation>邀请中...</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>邀请</translation>
    </message>
    <message>
        <source>bordered-button</source>
        <translation>bordered-button</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvMemberListItemWidget</name>
    <message>
        <source>member_list_seperator</source>
        <translation>member_list_seperator</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvJoinedSectionItem</name>
    <message>
        <source>Members in meeting · %1</source>
        <translation>会议中成员 · %1</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvJoinedMemberItem</name>
    <message>
        <source>(Host)</source>
        <translation>（主持人）</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvUnjoinSectionItem</name>
    <message>
        <source>Members not in meeting · %1</source>
        <translation>未入会成员 · %1</translation>
    </message>
    <message>
        <source>Invited</source>
        <translation>已邀请</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvUnJoinMemberItem</name>
    <message>
        <source>Inviting...</source>
        <translation>邀请中...</translation>
    </message>
    <message>
        <source>Unhandled</source>
        <translation>未接听</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>暂不参加</translation>
    </message>
    <message>
        <source>Low Ver.</source>
        <translation>版本过低</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>忙线中</translation>
    </message>
    <message>
        <source>User is not in your contacts. Unable to invite.</source>
        <translation>该用户不是你的联系人，无法邀请</translation>
    </message>
    <message>
        <source>Invited</source>
        <translation>已邀请</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvMemberListItemMenu</name>
    <message>
        <source>Unmute</source>
        <translation>解除静音</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>静音</translation>
    </message>
    <message>
        <source>Enable video</source>
        <translation>开启视频</translation>
    </message>
    <message>
        <source>Invite to enable video</source>
        <translation>邀请开启视频</translation>
    </message>
    <message>
        <source>Turn off video</source>
        <translation>关闭视频</translation>
    </message>
    <message>
        <source>Remove from meeting</source>
        <translation>移出会议</translation>
    </message>
    <message>
        <source>Unable to play audio. Microphone not detected.</source>
        <translation>未检测到麦克风，无法开启声音</translation>
    </message>
    <message>
        <source>He/She has no audio device</source>
        <translation>对方没有音频设备</translation>
    </message>
    <message>
        <source>Unable to open video. Camera not detected.</source>
        <translation>未检测到摄像头，无法开启视频</translation>
    </message>
    <message>
        <source>Number of speaking members reaches the limit. Disable a member's mic and camera.</source>
        <translation>发言人数已达上限，请先关闭其他成员的麦克风和视频</translation>
    </message>
    <message>
        <source>Number of speaking members reaches the limit. Mute a member first.</source>
        <translation>发言人数已达上限，请先将其他成员静音</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvVoipDocumentLoadWidget</name>
    <message>
        <source>Loading</source>
        <translation>正在加载</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvVoipDocumentUploadWidget</name>
    <message>
        <source>Stop Sharing</source>
        <translation>停止演示</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>正在上传...</translation>
    </message>
    <message>
        <source>The document has been uploaded, is loading...</source>
        <translation>文档已上传，正在加载...</translation>
    </message>
</context>
</TS>
