// The link board of the Tools page: headings in their order, each with its
// entries. `defaultIcon` names a built-in icon for when the remote one fails.

export interface ToolLink {
  name: string;
  url: string;
  icon?: string;
  defaultIcon?: 'bot' | 'sparkles';
}

export type ToolCategories = Record<string, ToolLink[]>;

const favicon = (site: string) => `${site}/favicon.ico`;

export const toolLinks: ToolCategories = {
  '资源/工具': [
    { name: 'MossBell 社区', url: 'https://community.mossbell.app/', icon: favicon('https://community.mossbell.app') },
    { name: 'MossBell 社区索引', url: 'https://index.mossbell.app/', icon: favicon('https://index.mossbell.app') },
    { name: 'MossBell Docs', url: 'https://docs.mossbell.app/', icon: favicon('https://docs.mossbell.app') },
    { name: 'MossBell 中文文档', url: 'https://docs.mossbell.app/zh/', icon: favicon('https://docs.mossbell.app') },
  ],
  公益API: [{ name: 'OpenRouter', url: 'https://openrouter.ai/', icon: favicon('https://openrouter.ai') }],
  半公益API: [{ name: 'SiliconFlow', url: 'https://siliconflow.cn/', icon: favicon('https://siliconflow.cn') }],
  付费API: [
    { name: 'OpenAI Platform', url: 'https://platform.openai.com/', icon: favicon('https://platform.openai.com') },
    { name: 'Anthropic Console', url: 'https://console.anthropic.com/', icon: favicon('https://console.anthropic.com') },
    { name: 'Google AI Studio', url: 'https://aistudio.google.com/', icon: favicon('https://aistudio.google.com') },
    { name: 'DeepSeek Platform', url: 'https://platform.deepseek.com/', icon: favicon('https://platform.deepseek.com') },
    { name: 'Mistral AI', url: 'https://console.mistral.ai/', icon: favicon('https://mistral.ai') },
    { name: 'Moonshot AI', url: 'https://platform.moonshot.cn/', icon: favicon('https://platform.moonshot.cn') },
  ],
  AI模型: [
    { name: 'ChatGPT', url: 'https://chatgpt.com/', icon: favicon('https://chatgpt.com') },
    { name: 'Claude', url: 'https://claude.ai/', icon: favicon('https://claude.ai'), defaultIcon: 'sparkles' },
    { name: 'Gemini', url: 'https://gemini.google.com/', icon: favicon('https://gemini.google.com') },
    { name: 'DeepSeek', url: 'https://chat.deepseek.com/', icon: favicon('https://chat.deepseek.com') },
    { name: 'Kimi', url: 'https://kimi.com/', icon: favicon('https://kimi.com'), defaultIcon: 'bot' },
    { name: 'Qwen', url: 'https://chat.qwen.ai/', icon: favicon('https://chat.qwen.ai') },
  ],
};
